// SPDX-License-Identifier: MIT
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

// The two view-plane coordinates of a primary ray, each evaluated in exactly
// this order: every pixel's bits depend on it. column, row, width and height
// are the pixel's and the frame's whole numbers as doubles.
inline double PrimaryHorizontal(double column, double width, double t) {
    return ((column - width * 0.5) * t) / (width * 0.5);
}

inline double PrimaryVertical(double row, double width, double height, double t) {
    return ((((height * 0.5) - row) * height) * t / width) / (height * 0.5);
}

// The direction, not yet normalised, of the primary ray through pixel (x, y)
// of a width x height frame, with t = ViewPlaneHalfWidth.
inline Vector PrimaryDirection(uint32_t x, uint32_t y, uint32_t width, uint32_t height, double t) {
    const double w = static_cast<double>(width);
    Vector direction;
    direction.Set(PrimaryHorizontal(static_cast<double>(x), w, t),
                  PrimaryVertical(static_cast<double>(y), w, static_cast<double>(height), t), 1.0);
    return direction;
}
