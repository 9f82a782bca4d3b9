// The fixed camera: the eye looks along +z, x grows to the right and y
// upwards, and the frame's rows and columns sample the view plane z = 1 at
// the pixels' corners.
#pragma once

#include <cstdint>

#include "core/model/exact_math.h"
#include "core/model/vector.h"

// 3.141592687 / 360: degrees to radians, halved, with pi as 3.141592687.
inline constexpr double HalfDegreeInRadians = 0.008726646352777779;

// The half-width of the view plane at z = 1: the tangent of half the
// horizontal field of view (degrees).
inline double ViewPlaneHalfWidth(double fieldOfView) {
    return exact::Tangent(fieldOfView * HalfDegreeInRadians);
}

// The direction, not yet normalised, of the primary ray through pixel (x, y)
// of a width x height frame, with t = ViewPlaneHalfWidth. Evaluated in
// exactly this order: every pixel's bits depend on it.
inline Vector PrimaryDirection(uint32_t x, uint32_t y, uint32_t width, uint32_t height, double t) {
    const double column = static_cast<double>(x);
    const double row = static_cast<double>(y);
    const double w = static_cast<double>(width);
    const double h = static_cast<double>(height);
    const double horizontal = ((column - w * 0.5) * t) / (w * 0.5);
    const double vertical = ((((h * 0.5) - row) * h) * t / w) / (h * 0.5);
    Vector direction;
    direction.Set(horizontal, vertical, 1.0);
    return direction;
}
