// SPDX-License-Identifier: MIT
#include "core/util/pointer_slack.h"

int32_t PointerSlack(uint32_t dpi) {
    constexpr uint32_t StandardDpi = 96;
    constexpr uint32_t StandardSlack = 4;
    // Far beyond any display; keeps the product in range.
    constexpr uint32_t HighestDpi = 9600;
    if (dpi == 0) dpi = StandardDpi;
    if (dpi > HighestDpi) dpi = HighestDpi;
    return static_cast<int32_t>((StandardSlack * dpi + StandardDpi / 2) / StandardDpi);
}

bool MovedBeyondSlack(int64_t dx, int64_t dy, int32_t slack) {
    return dx > slack || -dx > slack || dy > slack || -dy > slack;
}
