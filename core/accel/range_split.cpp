// SPDX-License-Identifier: MIT
#include "core/accel/range_split.h"

#include <algorithm>
#include <limits>

#include "core/accel/sphere_block.h"

namespace {

constexpr int Bins = 16;

Box CenterBounds(const std::vector<Ball>& balls, const std::vector<uint32_t>& order, uint32_t first,
                 uint32_t count) {
    Box bounds = Box::Empty();
    for (uint32_t i = first; i < first + count; ++i) bounds.Grow(PointBox(balls[order[i]].center));
    return bounds;
}

// Blocks are tested whole, so a side costs its number of blocks.
double Blocks(uint32_t count) { return static_cast<double>((count + BlockWidth - 1) / BlockWidth); }

int BinOf(double center, double low, double scale) {
    const double position = (center - low) * scale;
    if (!(position >= 0)) return 0;
    return position < Bins ? static_cast<int>(position) : Bins - 1;
}

}  // namespace

uint32_t BinnedSahSplit(const std::vector<Ball>& balls, std::vector<uint32_t>& order,
                        uint32_t first, uint32_t count) {
    const Box bounds = CenterBounds(balls, order, first, count);
    double scale[3];
    for (int axis = 0; axis < 3; ++axis) {
        const double extent = bounds.high[axis] - bounds.low[axis];
        scale[axis] = extent > 0 ? Bins / extent : 0.0;
    }
    // One pass bins the spheres along all three axes.
    Box binBoxes[3][Bins];
    uint32_t binCounts[3][Bins] = {};
    for (auto& axisBoxes : binBoxes) {
        for (Box& box : axisBoxes) box = Box::Empty();
    }
    for (uint32_t i = first; i < first + count; ++i) {
        const Ball& ball = balls[order[i]];
        const Box box = BallBox(ball);
        for (int axis = 0; axis < 3; ++axis) {
            const int bin = BinOf(ball.center[axis], bounds.low[axis], scale[axis]);
            binBoxes[axis][bin].Grow(box);
            ++binCounts[axis][bin];
        }
    }
    double bestCost = std::numeric_limits<double>::infinity();
    int bestAxis = -1;
    int bestBin = 0;
    for (int axis = 0; axis < 3; ++axis) {
        if (!(scale[axis] > 0)) continue;
        double rightAreas[Bins];
        uint32_t rightCounts[Bins];
        Box right = Box::Empty();
        uint32_t rightCount = 0;
        for (int bin = Bins - 1; bin > 0; --bin) {
            right.Grow(binBoxes[axis][bin]);
            rightCount += binCounts[axis][bin];
            rightAreas[bin] = right.HalfArea();
            rightCounts[bin] = rightCount;
        }
        Box left = Box::Empty();
        uint32_t leftCount = 0;
        for (int bin = 1; bin < Bins; ++bin) {
            left.Grow(binBoxes[axis][bin - 1]);
            leftCount += binCounts[axis][bin - 1];
            if (leftCount == 0 || rightCounts[bin] == 0) continue;
            const double cost =
                left.HalfArea() * Blocks(leftCount) + rightAreas[bin] * Blocks(rightCounts[bin]);
            if (cost < bestCost) {
                bestCost = cost;
                bestAxis = axis;
                bestBin = bin;
            }
        }
    }
    if (bestAxis < 0) return 0;
    const double low = bounds.low[bestAxis];
    const auto begin = order.begin() + first;
    const auto middle = std::partition(begin, begin + count, [&](uint32_t sphere) {
        return BinOf(balls[sphere].center[bestAxis], low, scale[bestAxis]) < bestBin;
    });
    return first + static_cast<uint32_t>(middle - begin);
}

uint32_t MedianSplit(const std::vector<Ball>& balls, std::vector<uint32_t>& order, uint32_t first,
                     uint32_t count) {
    const Box bounds = CenterBounds(balls, order, first, count);
    int axis = 0;
    for (int other = 1; other < 3; ++other) {
        if (bounds.high[other] - bounds.low[other] > bounds.high[axis] - bounds.low[axis]) {
            axis = other;
        }
    }
    const uint32_t left = count / 2;
    const auto begin = order.begin() + first;
    std::nth_element(begin, begin + left, begin + count, [&](uint32_t p, uint32_t q) {
        const double cp = balls[p].center[axis];
        const double cq = balls[q].center[axis];
        return cp < cq || (!(cq < cp) && p < q);
    });
    return first + left;
}
