// SPDX-License-Identifier: MIT
// X's -geometry for glintor's own window: WIDTHxHEIGHT, a position +X+Y, or
// both (e.g. 800x600+10-20), where a minus sign counts the offset from the
// screen's right or bottom edge to the window's, as every X program reads it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Coordinates in X are 16-bit signed numbers.
inline constexpr uint32_t MaxGeometryValue = 32767;

struct WindowGeometry {
    bool hasSize = false;
    uint32_t width = 0;  // 1 to MaxGeometryValue when hasSize
    uint32_t height = 0;
    bool hasPosition = false;
    uint32_t x = 0;  // 0 to MaxGeometryValue
    uint32_t y = 0;
    bool fromRight = false;  // x counts from the right edge
    bool fromBottom = false;
};

// nullopt unless the whole text is a geometry ("=" may lead, as X allows),
// with a size, a position or both.
std::optional<WindowGeometry> ParseWindowGeometry(std::string_view text);

struct WindowPlacement {
    int x = 0;
    int y = 0;
    unsigned width = 0;
    unsigned height = 0;
    // X's gravity: which corner the position holds when a window manager
    // adds its frame (NorthWestGravity for +X+Y, SouthEastGravity for -X-Y).
    int gravity = 0;
};

// Where the window goes on a screen of this size: the geometry's size or
// the default one, and its position with offsets from the right or bottom
// made into coordinates.
WindowPlacement PlaceWindow(const WindowGeometry& geometry, unsigned screenWidth,
                            unsigned screenHeight, unsigned defaultWidth, unsigned defaultHeight);
