// SPDX-License-Identifier: MIT
// When glintor --saver ends, as the Windows saver does: on any key, any
// button (the wheels' turns are buttons 4 to 7 in X), or a pointer movement
// beyond a slack around where the pointer first was. The slack is 4 pixels
// at 96 DPI, scaled with the display's density, so that a desk's tremor or
// a sensitive mouse does not end it but a hand on the mouse does.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/util/pointer_slack.h"

// The density X programs are told to draw at: the Xft.dpi resource of
// `resources` (the root window's RESOURCE_MANAGER text, lines of
// "name:<tab>value"), which desktops set for high-density screens, also on
// XWayland. nullopt when it is not set or not a number.
std::optional<unsigned> ResourceDpi(std::string_view resources);

// Follows the pointer from where it first was.
struct PointerWatch {
    bool started = false;
    int firstX = 0;
    int firstY = 0;
    int32_t slack = PointerSlack(0);

    // The pointer is at (x, y) in root coordinates: noted the first time,
    // afterwards true once it is beyond the slack in either direction.
    bool MovedFar(int x, int y);
};
