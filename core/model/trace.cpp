// SPDX-License-Identifier: MIT
// Recursive tracing and shading: nearest hit, a diffuse and a specular term
// per light (no shadows), and the colour seen in the sphere's mirror.
#include "core/accel/sphere_bvh.h"
#include "core/model/exact_math.h"
#include "core/model/nearest_hit.h"
#include "core/model/scene.h"
#include "core/model/shading.h"
#include "core/model/trace_ray.h"

thread_local uint32_t TraceDepth = 0;

namespace {

// Shading sums its dot products z first; this order is part of the result.
double DotZYX(const Vector& a, const Vector& b) { return (a.z * b.z + a.y * b.y) + a.x * b.x; }

// v mirrored in the surface of unit normal `normal`, normalised.
Vector Mirror(const Vector& v, const Vector& normal) {
    return (v - normal * DotZYX(normal, v * MirrorFactor)).Normalized();
}

}  // namespace

Vector Scene::Trace(const Vector& origin, const Vector& direction, const Sphere* exclude) {
    return TraceRay(*this, nullptr, origin, direction, exclude, raysFired);
}

Vector TraceRay(const Scene& scene, const SphereBvh* index, const Vector& origin,
                const Vector& direction, const Sphere* exclude, uint32_t& rays) {
    const NearestHit found = index != nullptr ? index->Find(origin, direction, exclude)
                                              : FindNearestHit(scene, origin, direction, exclude);
    return TraceFromHit(scene, index, origin, direction, found, rays);
}

Vector TraceFromHit(const Scene& scene, const SphereBvh* index, const Vector& origin,
                    const Vector& direction, const NearestHit& found, uint32_t& rays) {
    TraceDepth += 1;
    rays += 1;

    const Sphere* hit = found.sphere;
    const double nearest = found.distance;

    if (hit == nullptr) {
        TraceDepth -= 1;
        return Vector(MissGrey, MissGrey, MissGrey);
    }

    const Vector point = origin + direction * nearest;
    const Vector normal = (point - hit->center).Normalized();
    Vector color = scene.ambient;

    for (uint32_t i = 0; i < scene.lightCount; ++i) {
        const Light& light = scene.lights[i];
        const Vector toLight = (light.position - point).Normalized();
        const double d = DotZYX(normal, toLight);
        // Also false for NaN, when the light sits exactly on the hit point.
        if (!(d > 0)) continue;

        color += MulComponents(hit->color, light.color * d);

        const Vector lightVector = light.position - point;
        const Vector mirrored = Mirror(lightVector, normal);
        const Vector view = (point - origin).Normalized();
        const double s = DotZYX(view, mirrored);
        if (s > 0) color += (light.color * exact::PowNine(s)) * SpecularWeight;
    }

    if (hit->reflectivity > 0 && TraceDepth < MaxTraceDepth) {
        const Vector incoming = point - origin;
        const Vector reflected = Mirror(incoming, normal);
        const Vector seen = TraceRay(scene, index, point, reflected, hit, rays);
        TraceDepth -= 1;
        return color + seen * hit->reflectivity;
    }

    TraceDepth -= 1;
    return color;
}
