// SPDX-License-Identifier: MIT
// Ray-sphere intersection: the quadratic in its general form, with the
// squared length of the direction as leading coefficient.
#include <cmath>

#include "core/model/scene.h"

bool Sphere::Intersect(const Vector& origin, const Vector& direction, double& distance) const {
    const Vector oc = origin - center;
    // a sums x first, b and c sum z first; b is the sum added to itself.
    const double a =
        (direction.x * direction.x + direction.y * direction.y) + direction.z * direction.z;
    const double halfB = (oc.z * direction.z + oc.y * direction.y) + oc.x * direction.x;
    const double b = halfB + halfB;
    const double c = ((oc.z * oc.z + oc.y * oc.y) + oc.x * oc.x) - radius * radius;
    const double disc = b * b - (c * a) * 4;

    // Touching rays, zero directions and NaN all miss.
    if (!(disc > 0)) return false;

    const double s = std::sqrt(disc);
    const double k = 1 / (a + a);
    const double t0 = (s - b) * k;
    const double t1 = (-b - s) * k;

    // Roots of opposite sign: the origin is strictly inside, and spheres are
    // opaque from within.
    if ((t0 < 0 && t1 > 0) || (t1 < 0 && t0 > 0)) return false;

    const double nearRoot = t1 < t0 ? t1 : t0;
    const double farRoot = t1 < t0 ? t0 : t1;
    distance = nearRoot > 0 ? nearRoot : farRoot;
    return true;
}
