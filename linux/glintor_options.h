// SPDX-License-Identifier: MIT
// glintor's command line: where it draws, how many spheres, which scene, how
// hard it works. The hack options (-root, -window, -window-id, -geometry,
// -display and those it accepts and ignores) follow xscreensaver's
// conventions, so every option is accepted with one dash or two.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/model/limits.h"
#include "linux/window_geometry.h"

enum class Target {
    OwnWindow,   // a resizable window of glintor's own
    FullScreen,  // a window of glintor's own covering the screen
    Root,        // the root window (or XSCREENSAVER_WINDOW), as an xscreensaver hack
    GivenWindow  // -window-id, or XSCREENSAVER_WINDOW
};

struct GlintorOptions {
    Target target = Target::OwnWindow;
    unsigned long windowId = 0;  // for GivenWindow
    // --saver: full screen, ended by any key, button, wheel turn or pointer
    // movement, as the Windows saver is; for desktops without xscreensaver.
    bool saver = false;
    std::optional<WindowGeometry> geometry;  // -geometry, for OwnWindow
    uint32_t sphereCount = DefaultSphereCount;
    std::optional<uint32_t> seed;  // one fixed scene instead of one per second
    unsigned threadCount = 0;      // threads a scene traces on; 0: all
    uint32_t holdSeconds = 0;      // how long a finished scene stays at least
    std::string display;           // -display; empty: $DISPLAY
    bool help = false;
    bool version = false;
};

inline constexpr unsigned MaxGlintorThreads = 1024;
inline constexpr uint32_t MaxHoldSeconds = 86400;

struct ParsedGlintorOptions {
    GlintorOptions options;
    std::string error;  // empty when the command line was understood
};

// Parses argv[1..argc-1]. `screensaverWindow` is the XSCREENSAVER_WINDOW
// environment variable (null when unset): xscreensaver hands its window over
// that way, and it takes the place of our own window or the root window.
ParsedGlintorOptions ParseGlintorOptions(int argc, const char* const* argv,
                                         const char* screensaverWindow);

// A window id in decimal or 0x hex; nullopt unless the whole text is one and
// it is neither 0 nor beyond 32 bits.
std::optional<unsigned long> ParseWindowId(const std::string& text);

extern const char* const GlintorUsage;
// "glintor" and the project's version, as --version prints it.
extern const char* const GlintorVersion;
