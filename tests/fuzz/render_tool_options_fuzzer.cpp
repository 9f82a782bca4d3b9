// SPDX-License-Identifier: MIT
// glintor-render's command line as any arguments: every line it accepts
// gives an image it can make, within every bound.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/fuzz/arguments.h"
#include "tests/fuzz/require.h"
#include "tools/render/render_tool_options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> arguments = SplitAtNul(data, size);
    // No input at all is the empty command line.
    if (size == 0) arguments.clear();
    const ParsedRenderToolOptions parsed = ParseRenderToolOptions(arguments, 1766370000);
    if (!parsed.error.empty()) return 0;
    const RenderToolOptions& options = parsed.options;
    Require(options.width >= 1 && options.width <= MaxImageSide && options.height >= 1 &&
                options.height <= MaxImageSide,
            "a size from 1x1 to the largest side");
    Require(options.sphereCount <= MaxSphereCount && options.threadCount <= MaxRenderToolThreads,
            "spheres and threads within their bounds");
    Require(!options.output.empty(), "a file to write");
    return 0;
}
