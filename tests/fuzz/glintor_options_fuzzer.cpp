// SPDX-License-Identifier: MIT
// glintor's command line as any arguments, and any XSCREENSAVER_WINDOW:
// every line it accepts gives options within their bounds and one place to
// draw with what that place takes (a window id, the saver's input, a
// geometry), and a window id is never 0 nor beyond 32 bits.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "linux/glintor_options.h"
#include "tests/fuzz/arguments.h"
#include "tests/fuzz/require.h"

namespace {

bool WithinBounds(const GlintorOptions& options) {
    return options.sphereCount <= MaxSphereCount && options.threadCount <= MaxGlintorThreads &&
           options.holdSeconds <= MaxHoldSeconds;
}

// A window id exactly for a given window, the saver's input only full
// screen, and a geometry, X's 16-bit one, only for a window that can take it.
bool OnePlaceToDraw(const GlintorOptions& options) {
    const bool windowGiven = options.target == Target::GivenWindow;
    if (windowGiven ? options.windowId == 0 || options.windowId > UINT32_MAX
                    : options.windowId != 0) {
        return false;
    }
    if (options.saver && options.target != Target::FullScreen) return false;
    if (!options.geometry) return true;
    const WindowGeometry& geometry = *options.geometry;
    const bool sized = !geometry.hasSize ||
                       (geometry.width >= 1 && geometry.height >= 1 &&
                        geometry.width <= MaxGeometryValue && geometry.height <= MaxGeometryValue);
    return options.target != Target::FullScreen && (geometry.hasSize || geometry.hasPosition) &&
           sized && geometry.x <= MaxGeometryValue && geometry.y <= MaxGeometryValue;
}

}  // namespace

// The first piece is XSCREENSAVER_WINDOW's value, unset when it is empty (as
// glintor treats an empty one); the others are the arguments.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string> pieces = SplitAtNul(data, size);
    std::vector<const char*> argv{"glintor"};
    for (size_t i = 1; i < pieces.size(); ++i) argv.push_back(pieces[i].c_str());
    const char* screensaverWindow = pieces[0].empty() ? nullptr : pieces[0].c_str();

    const ParsedGlintorOptions parsed =
        ParseGlintorOptions(static_cast<int>(argv.size()), argv.data(), screensaverWindow);
    if (parsed.error.empty()) {
        Require(WithinBounds(parsed.options), "options accepted within their bounds");
        Require(OnePlaceToDraw(parsed.options), "one place to draw, and what it takes");
    }

    const std::optional<unsigned long> id = ParseWindowId(pieces[0]);
    Require(!id || (*id != 0 && *id <= UINT32_MAX), "a window id from 1 to 32 bits");
    return 0;
}
