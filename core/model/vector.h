// SPDX-License-Identifier: MIT
// Vector: the one numeric type of the ray-tracing core, used for points,
// directions and RGB colours (x red, y green, z blue).
//
// Every operation is written out component by component in a fixed order, so
// that results are bit-identical wherever the core is built (the project
// compiles with -ffp-contract=off: no fused multiply-add).
#pragma once

#include <cmath>

struct Vector {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    Vector() = default;
    Vector(double x, double y, double z) : x(x), y(y), z(z) {}

    void Set(double newX, double newY, double newZ) {
        x = newX;
        y = newY;
        z = newZ;
    }

    // Three divisions rather than one reciprocal and three products: the
    // reciprocal would round differently. No guard: a zero vector gives NaN.
    void Normalize() {
        const double length = std::sqrt((x * x + y * y) + z * z);
        x = x / length;
        y = y / length;
        z = z / length;
    }

    Vector Normalized() const {
        Vector result = *this;
        result.Normalize();
        return result;
    }

    void operator+=(const Vector& other) {
        x = x + other.x;
        y = y + other.y;
        z = z + other.z;
    }
};

inline Vector operator-(const Vector& a, const Vector& b) {
    return Vector(a.x - b.x, a.y - b.y, a.z - b.z);
}

inline Vector operator+(const Vector& a, const Vector& b) {
    return Vector(a.x + b.x, a.y + b.y, a.z + b.z);
}

inline Vector operator*(const Vector& a, double s) { return Vector(a.x * s, a.y * s, a.z * s); }

// Tints one colour by another.
inline Vector MulComponents(const Vector& a, const Vector& b) {
    return Vector(a.x * b.x, a.y * b.y, a.z * b.z);
}

// Sums x first. Intersection and shading do not use this: they sum their dot
// products in their own orders (see intersection.cpp and trace.cpp).
inline double Dot(const Vector& a, const Vector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
