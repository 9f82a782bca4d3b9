// SPDX-License-Identifier: MIT
// Command-line parsing for glintor; nothing here touches the display.
#include "linux/glintor_options.h"

#include <string_view>

#include "core/model/limits.h"
#include "core/util/number_parse.h"

// The usage names the bound; this keeps the two together.
static_assert(MaxSphereCount == 1000000 && DefaultSphereCount == 60);
static_assert(MaxGlintorThreads == 1024 && MaxHoldSeconds == 86400);

const char* const GlintorVersion = "glintor " GLINTOR_VERSION;

const char* const GlintorUsage =
    "usage: glintor [--fullscreen | --saver | -window | -root | -window-id ID]\n"
    "               [-geometry WxH+X+Y] [--spheres N] [--seed S] [--threads N] [--hold S]\n"
    "               [-display D]\n"
    "  (no option), -window\n"
    "                    draw into a resizable window of its own\n"
    "  -geometry G       that window's size and place: WIDTHxHEIGHT, +X+Y or both;\n"
    "                    -X or -Y count from the right or bottom edge\n"
    "  --fullscreen      draw into a window covering the screen\n"
    "  --saver           the same, ended by any key, button, wheel turn or pointer\n"
    "                    movement: a screen saver for desktops without xscreensaver\n"
    "  -root             draw into the root window (as an xscreensaver hack)\n"
    "  -window-id ID     draw into the window ID (decimal or 0x hex); wins over -root\n"
    "                    and -window\n"
    "  --spheres N       spheres per scene, 0 to 1000000 (default 60)\n"
    "  --seed S          draw the one scene of seed S (0 to 4294967295) and keep it\n"
    "  --threads N       threads a scene may trace on, 1 to 1024, or 0 for all\n"
    "                    (default all); fewer draw slower and keep the processor cooler\n"
    "  --hold S          show each finished scene at least S seconds, 0 to 86400,\n"
    "                    before the next (default 0: the next starts when the second turns)\n"
    "  -display D        draw on the X display D instead of $DISPLAY\n"
    "  -fps, -no-fps, -delay N, -visual V, -install, -mono\n"
    "                    xscreensaver's options for every hack: accepted and ignored\n"
    "  --version         show the version\n"
    "  --help            show this text\n"
    "  --                end of the options\n"
    "Options take one dash or two. XSCREENSAVER_WINDOW, as xscreensaver sets it,\n"
    "names the window to draw into unless -window-id is given. The window of its\n"
    "own ends on its close button, q or Esc; every mode ends on SIGINT or SIGTERM,\n"
    "and a hack also when its window goes away. \"All\" threads are those of the\n"
    "processors glintor may run on (taskset, a container's CPU set).\n";

namespace {

// Whole text, digits only (no sign, no blanks), at most `limit`. More than 20
// digits are refused even when they are mostly leading zeros.
std::optional<unsigned long> ParseNumber(std::string_view digits, unsigned base,
                                         unsigned long limit) {
    if (digits.size() > 20) return std::nullopt;
    const std::optional<uint64_t> value = ParseWholeNumber(digits, limit, base);
    if (!value) return std::nullopt;
    return static_cast<unsigned long>(*value);
}

// A decimal value from 0 to `limit`; otherwise nullopt, and `error` says what
// was wanted instead of `value`.
std::optional<unsigned long> WholeNumber(const std::string& value, unsigned long limit,
                                         const std::string& wanted, std::string& error) {
    const auto number = ParseNumber(value, 10, limit);
    if (!number) error = wanted + ", not '" + value + "'";
    return number;
}

// "-name", "--name" and "--name=value" all name the option `name`.
struct Argument {
    std::string_view name;
    std::optional<std::string_view> value;
};

std::optional<Argument> SplitArgument(std::string_view text) {
    if (text.size() < 2 || text[0] != '-') return std::nullopt;
    text.remove_prefix(text[1] == '-' ? 2 : 1);
    const size_t equals = text.find('=');
    if (equals == std::string_view::npos) return Argument{text, std::nullopt};
    return Argument{text.substr(0, equals), text.substr(equals + 1)};
}

}  // namespace

std::optional<unsigned long> ParseWindowId(const std::string& text) {
    const std::string_view view(text);
    std::optional<unsigned long> id;
    if (view.starts_with("0x") || view.starts_with("0X")) {
        id = ParseNumber(view.substr(2), 16, UINT32_MAX);
    } else {
        id = ParseNumber(view, 10, UINT32_MAX);
    }
    if (id == 0UL) return std::nullopt;
    return id;
}

ParsedGlintorOptions ParseGlintorOptions(int argc, const char* const* argv,
                                         const char* screensaverWindow) {
    ParsedGlintorOptions parsed;
    GlintorOptions& options = parsed.options;
    // The first option that chose a window (--fullscreen, --saver, -root,
    // -window) as it was spelled, to name it when another one contradicts it.
    std::string chooser;
    std::string windowIdOption;
    std::string geometryOption;
    std::optional<unsigned long> windowId;
    bool optionsEnded = false;

    const auto choose = [&](Target target, const std::string& spelled) {
        if (!chooser.empty() && options.target != target) {
            parsed.error = "'" + chooser + "' and '" + spelled + "' exclude each other";
            return false;
        }
        if (chooser.empty()) chooser = spelled;
        options.target = target;
        return true;
    };

    for (int i = 1; i < argc; ++i) {
        const std::string_view text(argv[i]);
        // glintor takes no operands: whatever follows "--" is refused, but
        // never read as an option.
        if (text == "--" && !optionsEnded) {
            optionsEnded = true;
            continue;
        }
        const std::optional<Argument> argument = optionsEnded ? std::nullopt : SplitArgument(text);
        if (!argument) {
            parsed.error = "unexpected argument '" + std::string(text) + "'";
            return parsed;
        }
        const std::string name(argument->name);
        const std::string spelled(text.substr(0, text.find('=')));
        const bool takesValue = name == "spheres" || name == "seed" || name == "window-id" ||
                                name == "threads" || name == "hold" || name == "display" ||
                                name == "delay" || name == "visual" || name == "geometry";
        std::string value;
        if (takesValue) {
            if (argument->value) {
                value = std::string(*argument->value);
            } else if (i + 1 < argc) {
                value = argv[++i];
            } else {
                parsed.error = "option '" + std::string(text) + "' needs a value";
                return parsed;
            }
        } else if (argument->value) {
            parsed.error = "option '-" + name + "' takes no value";
            return parsed;
        }

        if (name == "help" || name == "h") {
            options.help = true;
        } else if (name == "version") {
            options.version = true;
        } else if (name == "fps" || name == "no-fps" || name == "install" || name == "mono" ||
                   name == "visual") {
            // Frame rate, colormap and visual are glintor's own business: it
            // draws each row as it is traced, in a TrueColor visual.
        } else if (name == "delay") {
            if (!WholeNumber(value, UINT32_MAX, "-delay needs a whole number of microseconds",
                             parsed.error)) {
                return parsed;
            }
        } else if (name == "display") {
            if (value.empty()) {
                parsed.error = "-display needs a display name";
                return parsed;
            }
            options.display = value;
        } else if (name == "fullscreen") {
            if (!choose(Target::FullScreen, spelled)) return parsed;
        } else if (name == "saver") {
            if (!choose(Target::FullScreen, spelled)) return parsed;
            options.saver = true;
        } else if (name == "root") {
            if (!choose(Target::Root, spelled)) return parsed;
        } else if (name == "window") {
            if (!choose(Target::OwnWindow, spelled)) return parsed;
        } else if (name == "window-id") {
            windowId = ParseWindowId(value);
            if (!windowId) {
                parsed.error =
                    "-window-id needs a window id in decimal or 0x hex, not '" + value + "'";
                return parsed;
            }
            windowIdOption = spelled;
        } else if (name == "geometry") {
            options.geometry = ParseWindowGeometry(value);
            if (!options.geometry) {
                parsed.error =
                    "-geometry needs WIDTHxHEIGHT, +X+Y or both (such as "
                    "800x600+0+0), not '" +
                    value + "'";
                return parsed;
            }
            geometryOption = spelled;
        } else if (name == "spheres") {
            const auto count = WholeNumber(
                value, MaxSphereCount,
                "--spheres needs a whole number from 0 to " + std::to_string(MaxSphereCount),
                parsed.error);
            if (!count) return parsed;
            options.sphereCount = static_cast<uint32_t>(*count);
        } else if (name == "seed") {
            const auto seed =
                WholeNumber(value, UINT32_MAX, "--seed needs a whole number from 0 to 4294967295",
                            parsed.error);
            if (!seed) return parsed;
            options.seed = static_cast<uint32_t>(*seed);
        } else if (name == "threads") {
            const auto threads = WholeNumber(value, MaxGlintorThreads,
                                             "--threads needs a whole number from 0 (all) to " +
                                                 std::to_string(MaxGlintorThreads),
                                             parsed.error);
            if (!threads) return parsed;
            options.threadCount = static_cast<unsigned>(*threads);
        } else if (name == "hold") {
            const auto hold = WholeNumber(value, MaxHoldSeconds,
                                          "--hold needs a whole number of seconds from 0 to " +
                                              std::to_string(MaxHoldSeconds),
                                          parsed.error);
            if (!hold) return parsed;
            options.holdSeconds = static_cast<uint32_t>(*hold);
        } else {
            parsed.error = "unknown option '" + std::string(text) + "'";
            return parsed;
        }
    }

    // A full-screen window has neither a window id nor a geometry to take.
    if (options.target == Target::FullScreen) {
        for (const std::string& other : {windowIdOption, geometryOption}) {
            if (!other.empty()) {
                parsed.error = "'" + chooser + "' and '" + other + "' exclude each other";
                return parsed;
            }
        }
    }
    // As in every hack, a window id wins over -root and -window:
    // xscreensaver's settings preview passes both -root and -window-id.
    if (windowId) {
        options.target = Target::GivenWindow;
        options.windowId = *windowId;
    } else if (screensaverWindow != nullptr && *screensaverWindow != '\0') {
        const auto handedOver = ParseWindowId(screensaverWindow);
        if (!handedOver) {
            parsed.error =
                std::string("XSCREENSAVER_WINDOW is not a window id: '") + screensaverWindow + "'";
            return parsed;
        }
        options.target = Target::GivenWindow;
        options.windowId = *handedOver;
    }
    // Input in a window handed over is its owner's business.
    if (options.target == Target::GivenWindow) options.saver = false;
    return parsed;
}
