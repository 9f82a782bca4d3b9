// SPDX-License-Identifier: MIT
// Option parsing for glintor-render. Numbers are plain decimal digits: no
// sign, no spaces, no suffix, so "-1" or "12k" is an error rather than a
// surprise.
#include "tools/render/render_tool_options.h"

#include <cstddef>
#include <string_view>

#include "core/model/limits.h"
#include "core/util/number_parse.h"

const char* const RenderToolVersion = "glintor-render " GLINTOR_VERSION;

namespace {

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

bool ParseSize(const std::string& text, uint32_t& width, uint32_t& height) {
    const size_t separator = text.find('x');
    if (separator == std::string::npos) return false;
    const std::string_view whole(text);
    const auto w = ParseWholeNumber(whole.substr(0, separator), MaxImageSide);
    const auto h = ParseWholeNumber(whole.substr(separator + 1), MaxImageSide);
    if (!w || !h || *w == 0 || *h == 0) return false;
    width = static_cast<uint32_t>(*w);
    height = static_cast<uint32_t>(*h);
    return true;
}

// Applies one option with its value; an empty result means it was good.
std::string Apply(const std::string& name, const std::string& value, RenderToolOptions& options) {
    if (name == "--seed") {
        const auto number = ParseWholeNumber(value, UINT32_MAX);
        if (!number) {
            return "--seed needs a whole number from 0 to " + std::to_string(UINT32_MAX) +
                   ", not " + Quoted(value);
        }
        options.seed = static_cast<uint32_t>(*number);
    } else if (name == "--spheres") {
        const auto number = ParseWholeNumber(value, MaxSphereCount);
        if (!number) {
            return "--spheres needs a whole number from 0 to " + std::to_string(MaxSphereCount) +
                   ", not " + Quoted(value);
        }
        options.sphereCount = static_cast<uint32_t>(*number);
    } else if (name == "--size") {
        if (!ParseSize(value, options.width, options.height)) {
            return "--size needs WIDTHxHEIGHT, each from 1 to " + std::to_string(MaxImageSide) +
                   ", not " + Quoted(value);
        }
    } else if (name == "--output") {
        if (value.empty()) return "--output needs a file name";
        options.output = value;
    } else if (name == "--threads") {
        const auto number = ParseWholeNumber(value, MaxRenderToolThreads);
        if (!number) {
            return "--threads needs a whole number from 0 (all) to " +
                   std::to_string(MaxRenderToolThreads) + ", not " + Quoted(value);
        }
        options.threadCount = static_cast<unsigned>(*number);
    }
    return "";
}

bool TakesValue(const std::string& name) {
    return name == "--seed" || name == "--spheres" || name == "--size" || name == "--output" ||
           name == "--threads";
}

}  // namespace

ParsedRenderToolOptions ParseRenderToolOptions(const std::vector<std::string>& arguments,
                                               uint32_t defaultSeed) {
    ParsedRenderToolOptions parsed;
    parsed.options.seed = defaultSeed;
    bool optionsEnded = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // The tool takes no operands, so whatever follows "--" is refused,
        // but never read as an option.
        if (optionsEnded) {
            parsed.error = "unexpected argument " + Quoted(argument);
            return parsed;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        if (argument == "--version") {
            parsed.options.version = true;
            continue;
        }
        if (argument == "--help" || argument == "-h") {
            parsed.options.help = true;
            continue;
        }
        if (argument == "--stats") {
            parsed.options.stats = true;
            continue;
        }
        // Both "--seed 5" and "--seed=5".
        const size_t equals = argument.find('=');
        const std::string name = argument.substr(0, equals);
        if (!TakesValue(name)) {
            parsed.error = argument.rfind("-", 0) == 0 ? "unknown option " + Quoted(argument)
                                                       : "unexpected argument " + Quoted(argument);
            return parsed;
        }
        std::string value;
        if (equals != std::string::npos) {
            value = argument.substr(equals + 1);
        } else if (i + 1 < arguments.size()) {
            value = arguments[++i];
        } else {
            parsed.error = name + " needs a value";
            return parsed;
        }
        parsed.error = Apply(name, value, parsed.options);
        if (!parsed.error.empty()) return parsed;
    }
    return parsed;
}

std::string Usage() {
    return "Usage: glintor-render [options]\n"
           "Renders one frame of a random Glintor scene to a PNG file.\n"
           "\n"
           "  --seed S        scene seed, 0 to 4294967295 (default: the time in seconds)\n"
           "  --spheres N     number of spheres, 0 to " +
           std::to_string(MaxSphereCount) + " (default " + std::to_string(DefaultSphereCount) +
           ")\n"
           "  --size WxH      image size in pixels, each side 1 to " +
           std::to_string(MaxImageSide) +
           " (default 640x480)\n"
           "  --output FILE   PNG file to write, - for standard output (default glintor.png)\n"
           "  --threads N     tracing threads, 1 to " +
           std::to_string(MaxRenderToolThreads) +
           ", or 0 for one per processor it may\n"
           "                  run on (the default)\n"
           "  --stats         print the tracing time, rays and threads on standard error\n"
           "  --version       show the version\n"
           "  --help          show this help\n"
           "  --              end of the options\n";
}
