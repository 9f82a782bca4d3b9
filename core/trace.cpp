// Recursive tracing and shading: nearest hit, a diffuse and a specular term
// per light (no shadows), and the colour seen in the sphere's mirror.
#include "core/exact_math.h"
#include "core/scene.h"

thread_local uint32_t TraceDepth = 0;

namespace {

// Shading sums its dot products z first; this order is part of the result.
double DotZYX(const Vector& a, const Vector& b) { return (a.z * b.z + a.y * b.y) + a.x * b.x; }

constexpr double SpecularWeight = 0.8;
constexpr double MirrorFactor = 2.0;
// A chain of reflections holds at most this many nested Trace calls.
constexpr uint32_t MaxTraceDepth = 100;

}  // namespace

Vector Scene::Trace(const Vector& origin, const Vector& direction, const Sphere* exclude) {
    TraceDepth += 1;
    raysFired += 1;

    // Strict comparisons: of two spheres at the same distance the earlier one
    // wins, and distances at or below minDistance never count.
    double nearest = maxDistance;
    const Sphere* hit = nullptr;
    for (uint32_t i = 0; i < sphereCount; ++i) {
        double t;
        if (spheres[i].Intersect(origin, direction, t) && t < nearest && t > minDistance &&
            &spheres[i] != exclude) {
            hit = &spheres[i];
            nearest = t;
        }
    }

    if (hit == nullptr) {
        TraceDepth -= 1;
        return Vector(0.3, 0.3, 0.3);
    }

    const Vector point = origin + direction * nearest;
    const Vector normal = (point - hit->center).Normalized();
    Vector color = ambient;

    for (uint32_t i = 0; i < lightCount; ++i) {
        const Light& light = lights[i];
        const Vector toLight = (light.position - point).Normalized();
        const double d = DotZYX(normal, toLight);
        // Also false for NaN, when the light sits exactly on the hit point.
        if (!(d > 0)) continue;

        color += MulComponents(hit->color, light.color * d);

        const Vector lightVector = light.position - point;
        const Vector mirrored =
            (lightVector - normal * DotZYX(normal, lightVector * MirrorFactor)).Normalized();
        const Vector view = (point - origin).Normalized();
        const double s = DotZYX(view, mirrored);
        if (s > 0) color += (light.color * exact::PowNine(s)) * SpecularWeight;
    }

    if (hit->reflectivity > 0 && TraceDepth < MaxTraceDepth) {
        const Vector incoming = point - origin;
        const Vector reflected =
            (incoming - normal * DotZYX(normal, incoming * MirrorFactor)).Normalized();
        const Vector seen = Trace(point, reflected, hit);
        TraceDepth -= 1;
        return color + seen * hit->reflectivity;
    }

    TraceDepth -= 1;
    return color;
}
