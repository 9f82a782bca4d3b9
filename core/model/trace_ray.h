// SPDX-License-Identifier: MIT
// Scene::Trace with its two inputs made explicit, for the frame renderer:
// which nearest-hit query to use, and which counter to add the rays to, so
// that rows can be traced on several threads at once.
#pragma once

#include <cstdint>

#include "core/model/nearest_hit.h"
#include "core/model/scene.h"

struct SphereBvh;

// The colour seen along a ray, exactly as Scene::Trace computes it, finding
// hits with `index` (built for this scene) or, when it is null, with the
// straightforward loop. Adds one to `rays` per call, reflections included.
Vector TraceRay(const Scene& scene, const SphereBvh* index, const Vector& origin,
                const Vector& direction, const Sphere* exclude, uint32_t& rays);

// The same, for a ray whose nearest hit has been found already (with any
// query that gives FindNearestHit's answer).
Vector TraceFromHit(const Scene& scene, const SphereBvh* index, const Vector& origin,
                    const Vector& direction, const NearestHit& found, uint32_t& rays);
