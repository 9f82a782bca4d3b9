// SPDX-License-Identifier: MIT
// The pointer's slack that both savers share: its scaling with the display's
// density and the test of a movement against it, at the extremes of 32-bit
// positions too.
#include "core/util/pointer_slack.h"

#include <gtest/gtest.h>

namespace {

TEST(PointerSlack, FourPixelsAtNinetySixDpiScaled) {
    const struct {
        uint32_t dpi;
        int32_t slack;
    } cases[] = {
        {0, 4},    {96, 4},   {72, 3},   {120, 5},    {144, 6},      {168, 7},          {192, 8},
        {288, 12}, {384, 16}, {480, 20}, {9600, 400}, {100000, 400}, {UINT32_MAX, 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dpi);
        EXPECT_EQ(PointerSlack(c.dpi), c.slack);
    }
}

TEST(PointerSlack, MovementCountsOnlyBeyondIt) {
    const struct {
        int64_t dx, dy;
        int32_t slack;
        bool beyond;
    } cases[] = {
        {0, 0, 4, false},
        {4, 0, 4, false},
        {-4, 4, 4, false},
        {5, 0, 4, true},
        {0, -5, 4, true},
        {3, 3, 4, false},
        {8, 0, 8, false},
        {9, 0, 8, true},
        {0, 0, 0, false},
        {1, 0, 0, true},
        {int64_t{INT32_MAX} - INT32_MIN, 0, 4, true},
        {0, int64_t{INT32_MIN} - INT32_MAX, 4, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy << " slack " << c.slack);
        EXPECT_EQ(MovedBeyondSlack(c.dx, c.dy, c.slack), c.beyond);
    }
}

}  // namespace
