// SPDX-License-Identifier: MIT
// The straightforward nearest-hit loop, kept as the definition that the fast
// query is tested against and as the path RenderOptions::straightforward picks.
#include "core/model/nearest_hit.h"

NearestHit FindNearestHit(const Scene& scene, const Vector& origin, const Vector& direction,
                          const Sphere* exclude) {
    // Strict comparisons: of two spheres at the same distance the earlier one
    // wins, and distances at or below minDistance never count.
    NearestHit hit;
    double nearest = scene.maxDistance;
    for (uint32_t i = 0; i < scene.sphereCount; ++i) {
        const Sphere& sphere = scene.spheres[i];
        double t;
        if (sphere.Intersect(origin, direction, t) && t < nearest && t > scene.minDistance &&
            &sphere != exclude) {
            hit.sphere = &sphere;
            nearest = t;
        }
    }
    hit.distance = nearest;
    return hit;
}
