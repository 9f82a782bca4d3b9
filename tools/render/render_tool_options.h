// SPDX-License-Identifier: MIT
// The command line of glintor-render: what to render and where to put it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/model/limits.h"

inline constexpr uint32_t MaxImageSide = 16384;
inline constexpr unsigned MaxRenderToolThreads = 1024;

struct RenderToolOptions {
    uint32_t seed = 0;
    uint32_t sphereCount = DefaultSphereCount;
    uint32_t width = 640;
    uint32_t height = 480;
    // "-": standard output.
    std::string output = "glintor.png";
    // 0: one per processor the tool may run on.
    unsigned threadCount = 0;
    bool stats = false;
    bool help = false;
    bool version = false;
};

struct ParsedRenderToolOptions {
    RenderToolOptions options;
    // Empty when the command line was good; otherwise one line naming the
    // problem.
    std::string error;
};

// Parses the arguments after the program name. `defaultSeed` stands in when
// no --seed is given: the time in seconds, as the saver seeds.
ParsedRenderToolOptions ParseRenderToolOptions(const std::vector<std::string>& arguments,
                                               uint32_t defaultSeed);

// The usage text, several lines, ending in a line break.
std::string Usage();

// "glintor-render" and the project's version, as --version prints it.
extern const char* const RenderToolVersion;
