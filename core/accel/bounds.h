// SPDX-License-Identifier: MIT
// The volumes the tree bounds spheres with: axis-aligned boxes, and the
// sphere about a box's center that encloses what the box holds.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/accel/culling_bounds.h"

struct Box {
    double low[3];
    double high[3];

    static Box Empty() {
        constexpr double huge = std::numeric_limits<double>::infinity();
        return {{huge, huge, huge}, {-huge, -huge, -huge}};
    }
    void Grow(const Box& other) {
        for (int axis = 0; axis < 3; ++axis) {
            low[axis] = std::min(low[axis], other.low[axis]);
            high[axis] = std::max(high[axis], other.high[axis]);
        }
    }
    double HalfArea() const {
        const double x = high[0] - low[0];
        const double y = high[1] - low[1];
        const double z = high[2] - low[2];
        return x * y + y * z + z * x;
    }
    double Center(int axis) const { return low[axis] * 0.5 + high[axis] * 0.5; }
};

// A sphere as the build reads it: its center and a radius >= 0.
struct Ball {
    double center[3];
    double radius;
};

inline Box PointBox(const double (&point)[3]) {
    return {{point[0], point[1], point[2]}, {point[0], point[1], point[2]}};
}

// Rounding of center +- radius is far inside the traversal's margin.
inline Box BallBox(const Ball& ball) {
    const double(&c)[3] = ball.center;
    const double r = ball.radius;
    return {{c[0] - r, c[1] - r, c[2] - r}, {c[0] + r, c[1] + r, c[2] + r}};
}

struct BoundingSphere {
    Box box;
    // About the box's center, rounded outwards (its rounding is far inside
    // the traversal's margin anyway).
    double radius;
};

// The box of ballAt(0) ... ballAt(count - 1) and the sphere about its center
// that encloses them. Centered on the box of C +- r, the sphere's center has
// no coordinate beyond max |C| + max |r|, the sizes the culling margin
// scales with.
template <typename BallAt>
BoundingSphere Enclose(uint32_t count, const BallAt& ballAt) {
    BoundingSphere bound{Box::Empty(), 0.0};
    for (uint32_t i = 0; i < count; ++i) bound.box.Grow(BallBox(ballAt(i)));
    const double center[3] = {bound.box.Center(0), bound.box.Center(1), bound.box.Center(2)};
    double radius = 0.0;
    for (uint32_t i = 0; i < count; ++i) {
        const Ball ball = ballAt(i);
        const double x = ball.center[0] - center[0];
        const double y = ball.center[1] - center[1];
        const double z = ball.center[2] - center[2];
        radius = std::max(radius, std::sqrt(x * x + y * y + z * z) + ball.radius);
    }
    bound.radius = radius * CullSlack;
    return bound;
}
