// SPDX-License-Identifier: MIT
// glintor's command line as any arguments, and any XSCREENSAVER_WINDOW:
// every line it accepts gives options within their bounds and one place to
// draw, and a window id is never 0 nor beyond 32 bits.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "linux/glintor_options.h"
#include "tests/fuzz/arguments.h"
#include "tests/fuzz/require.h"

namespace {

bool WithinBounds(const GlintorOptions& options) {
    const bool windowGiven = options.target == Target::GivenWindow;
    return options.sphereCount <= MaxSphereCount && options.threadCount <= MaxGlintorThreads &&
           options.holdSeconds <= MaxHoldSeconds &&
           (windowGiven ? options.windowId != 0 && options.windowId <= UINT32_MAX
                        : options.windowId == 0);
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
    Require(!parsed.error.empty() || WithinBounds(parsed.options),
            "options accepted within their bounds");

    const std::optional<unsigned long> id = ParseWindowId(pieces[0]);
    Require(!id || (*id != 0 && *id <= UINT32_MAX), "a window id from 1 to 32 bits");
    return 0;
}
