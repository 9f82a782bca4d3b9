// SPDX-License-Identifier: MIT
// The nearest-hit query of a ray: which sphere it meets first and how far
// along it. FindNearestHit is the definition, one Sphere::Intersect per sphere
// in array order; every faster query (see sphere_bvh.h) must return exactly
// the same sphere and the same distance.
#pragma once

#include "core/model/scene.h"

struct NearestHit {
    // Null when the ray hits nothing.
    const Sphere* sphere = nullptr;
    double distance = 0.0;
};

// The first sphere in array order with the smallest accepted distance: greater
// than minDistance, smaller than maxDistance, and not `exclude`.
NearestHit FindNearestHit(const Scene& scene, const Vector& origin, const Vector& direction,
                          const Sphere* exclude);
