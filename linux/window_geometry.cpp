// SPDX-License-Identifier: MIT
#include "linux/window_geometry.h"

#include <X11/Xutil.h>

#include "core/util/number_parse.h"

namespace {

// Digits at the front of `text`, taken off it; nullopt when there are none
// or they exceed the bound.
std::optional<uint32_t> TakeNumber(std::string_view& text) {
    size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
    // More digits than any bound needs are refused before they are read.
    if (digits == 0 || digits > 10) return std::nullopt;
    const auto value = ParseWholeNumber(text.substr(0, digits), MaxGeometryValue);
    text.remove_prefix(digits);
    if (!value) return std::nullopt;
    return static_cast<uint32_t>(*value);
}

// "+N" or "-N" at the front of `text`.
bool TakeOffset(std::string_view& text, uint32_t& value, bool& negative) {
    if (text.empty() || (text[0] != '+' && text[0] != '-')) return false;
    negative = text[0] == '-';
    text.remove_prefix(1);
    const auto number = TakeNumber(text);
    if (!number) return false;
    value = *number;
    return true;
}

int Offset(uint32_t offset, bool fromFarEdge, unsigned screen, unsigned window) {
    const auto near = static_cast<int64_t>(offset);
    if (!fromFarEdge) return static_cast<int>(near);
    return static_cast<int>(int64_t{screen} - int64_t{window} - near);
}

}  // namespace

std::optional<WindowGeometry> ParseWindowGeometry(std::string_view text) {
    WindowGeometry geometry;
    if (!text.empty() && text[0] == '=') text.remove_prefix(1);
    if (!text.empty() && text[0] >= '0' && text[0] <= '9') {
        const auto width = TakeNumber(text);
        if (!width || text.empty() || (text[0] != 'x' && text[0] != 'X')) return std::nullopt;
        text.remove_prefix(1);
        const auto height = TakeNumber(text);
        if (!height || *width == 0 || *height == 0) return std::nullopt;
        geometry.hasSize = true;
        geometry.width = *width;
        geometry.height = *height;
    }
    if (!text.empty()) {
        if (!TakeOffset(text, geometry.x, geometry.fromRight) ||
            !TakeOffset(text, geometry.y, geometry.fromBottom) || !text.empty()) {
            return std::nullopt;
        }
        geometry.hasPosition = true;
    }
    if (!geometry.hasSize && !geometry.hasPosition) return std::nullopt;
    return geometry;
}

WindowPlacement PlaceWindow(const WindowGeometry& geometry, unsigned screenWidth,
                            unsigned screenHeight, unsigned defaultWidth, unsigned defaultHeight) {
    WindowPlacement placement;
    placement.width = geometry.hasSize ? geometry.width : defaultWidth;
    placement.height = geometry.hasSize ? geometry.height : defaultHeight;
    placement.x = Offset(geometry.x, geometry.fromRight, screenWidth, placement.width);
    placement.y = Offset(geometry.y, geometry.fromBottom, screenHeight, placement.height);
    static constexpr int Gravities[2][2] = {{NorthWestGravity, NorthEastGravity},
                                            {SouthWestGravity, SouthEastGravity}};
    placement.gravity = Gravities[geometry.fromBottom ? 1 : 0][geometry.fromRight ? 1 : 0];
    return placement;
}
