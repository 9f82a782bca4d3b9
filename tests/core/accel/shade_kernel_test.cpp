// SPDX-License-Identifier: MIT
// Each shading kernel on batches of chosen hits against TraceFromHit, hit by
// hit and to the bit (the colour and the hit point; the wavefront tests
// follow the reflections): every batch size from one to past two groups, so that
// each place of a last partial group is shaded, hits read through a
// shuffled index, and lights set so that some highlights have arguments far
// below those the lanes raise to the ninth power themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/accel/wavefront.h"
#include "core/model/nearest_hit.h"
#include "core/model/scene.h"
#include "core/model/trace_ray.h"
#include "tests/core/accel/scene_fixtures.h"
#include "tests/core/accel/shade_kernels.h"

namespace {

struct Ray {
    Vector origin;
    Vector direction;
    NearestHit found;
};

// Rays from in front of the spheres at their middle and edges, those that
// hit.
std::vector<Ray> HittingRays(const Scene& scene) {
    std::vector<Ray> rays;
    for (int i = 0; i < 9; ++i) {
        for (int j = 0; j < 7; ++j) {
            const Vector origin(i * 0.7 - 3, j * 0.9 - 2.5, -30 + i);
            Vector direction(0.01 * (i - 4), 0.013 * (j - 3), 1);
            direction.Normalize();
            const NearestHit found = FindNearestHit(scene, origin, direction, nullptr);
            if (found.sphere != nullptr) rays.push_back({origin, direction, found});
        }
    }
    return rays;
}

// For the hit of `ray`, a light whose mirrored direction makes the cosine s
// with the ray, roughly `s`, while lighting the hit from the front: the
// mirrored direction s v + w, w across the ray away from the normal, taken
// back through the mirror to where the light must be.
Light LightForHighlight(const Ray& ray, double s) {
    const Vector point = ray.origin + ray.direction * ray.found.distance;
    const Vector normal = (point - ray.found.sphere->center).Normalized();
    const Vector v = ray.direction;
    const Vector w = (v * Dot(normal, v) - normal).Normalized();
    const Vector mirrored = v * s + w;
    const Vector toLight = mirrored - normal * (2 * Dot(normal, mirrored));
    Light light;
    light.position = point + toLight * 40.0;
    light.color.Set(0.9, 0.7, 0.5);
    return light;
}

void UseLights(Scene& scene, const std::vector<Light>& lights) {
    scene.lightCount = static_cast<uint32_t>(lights.size());
    scene.lights = std::make_unique<Light[]>(lights.size());
    std::copy(lights.begin(), lights.end(), scene.lights.get());
}

// Every kernel on batches of 1 to 11 of the rays, one after the other, each
// hit's colour and point against TraceFromHit's.
void ExpectKernelsMatchTraceFromHit(const Scene& scene, const std::vector<Ray>& rays) {
    // The batch reads ray k of its arrays; hit h is ray order[h], from both
    // ends in turn.
    const size_t n = rays.size();
    std::vector<uint32_t> order(n);
    for (uint32_t h = 0; h < n; ++h) {
        order[h] = static_cast<uint32_t>(h % 2 == 0 ? h / 2 : n - 1 - h / 2);
    }
    std::vector<double> ox(n), oy(n), oz(n), dx(n), dy(n), dz(n), distance(n);
    std::vector<uint32_t> sphere(n);
    for (size_t k = 0; k < n; ++k) {
        ox[k] = rays[k].origin.x;
        oy[k] = rays[k].origin.y;
        oz[k] = rays[k].origin.z;
        dx[k] = rays[k].direction.x;
        dy[k] = rays[k].direction.y;
        dz[k] = rays[k].direction.z;
        distance[k] = rays[k].found.distance;
        sphere[k] = static_cast<uint32_t>(rays[k].found.sphere - scene.spheres.get());
    }

    for (const auto& [name, kernel] : ShadeKernels()) {
        SCOPED_TRACE(name);
        for (uint32_t count = 1; count <= 11; ++count) {
            SCOPED_TRACE("batch of " + std::to_string(count));
            for (uint32_t first = 0; first + count <= n; first += count) {
                std::vector<double> out(9 * count, -1.0);
                double* o = out.data();
                const ShadeBatch batch = {
                    .count = count,
                    .ray = order.data() + first,
                    .originX = ox.data(),
                    .originY = oy.data(),
                    .originZ = oz.data(),
                    .directionX = dx.data(),
                    .directionY = dy.data(),
                    .directionZ = dz.data(),
                    .distance = distance.data(),
                    .sphere = sphere.data(),
                    .spheres = scene.spheres.get(),
                    .lights = scene.lights.get(),
                    .lightCount = scene.lightCount,
                    .ambient = {scene.ambient.x, scene.ambient.y, scene.ambient.z},
                    .colorX = o,
                    .colorY = o + count,
                    .colorZ = o + 2 * count,
                    .pointX = o + 3 * count,
                    .pointY = o + 4 * count,
                    .pointZ = o + 5 * count,
                    .reflectedX = o + 6 * count,
                    .reflectedY = o + 7 * count,
                    .reflectedZ = o + 8 * count,
                };
                kernel(batch);

                for (uint32_t h = 0; h < count; ++h) {
                    const Ray& ray = rays[order[first + h]];
                    uint32_t traced = 0;
                    const Vector expected =
                        TraceFromHit(scene, nullptr, ray.origin, ray.direction, ray.found, traced);
                    const Vector color(batch.colorX[h], batch.colorY[h], batch.colorZ[h]);
                    ASSERT_EQ(std::memcmp(&expected, &color, sizeof(Vector)), 0)
                        << "hit " << first + h << ": " << expected.x << " " << color.x;
                    const Vector point = ray.origin + ray.direction * ray.found.distance;
                    const Vector actual(batch.pointX[h], batch.pointY[h], batch.pointZ[h]);
                    ASSERT_EQ(std::memcmp(&point, &actual, sizeof(Vector)), 0) << "hit " << h;
                }
            }
        }
    }
}

std::unique_ptr<Scene> MatteScene() {
    std::vector<Sphere> spheres = {Ball(0, 0, 10, 4), Ball(-4, 3, 14, 3), Ball(3, -3, 9, 2)};
    spheres[1].color.Set(0.1, 0.9, 0.3);
    for (Sphere& sphere : spheres) sphere.reflectivity = 0;
    return Built(spheres);
}

// Highlight cosines from plain to far below 2^-20, where the lanes leave the
// power to the scalar code, and one that lights no highlight.
constexpr double HighlightCosines[] = {0.9,  0.3,   1e-3, 0x1p-20 * 1.001, 0x1p-20 * 0.999,
                                       1e-9, 1e-13, -1e-3};

TEST(ShadeKernel, BatchesOfManyLightsMatchTraceFromHit) {
    const auto scene = MatteScene();
    const std::vector<Ray> rays = HittingRays(*scene);
    ASSERT_GE(rays.size(), 20u);
    std::vector<Light> lights;
    for (size_t r = 0; r < rays.size(); r += rays.size() / 4) {
        for (double s : HighlightCosines) lights.push_back(LightForHighlight(rays[r], s));
    }
    UseLights(*scene, lights);
    ExpectKernelsMatchTraceFromHit(*scene, rays);
}

TEST(ShadeKernel, LoneHighlightsOnBlackMatchTraceFromHit) {
    // No ambient and black spheres: the colour is the highlight alone, so
    // that even a power of a cosine below 2^-20 shows in its bits.
    const auto scene = MatteScene();
    for (uint32_t i = 0; i < scene->sphereCount; ++i) scene->spheres[i].color.Set(0, 0, 0);
    scene->ambient.Set(0, 0, 0);
    const std::vector<Ray> rays = HittingRays(*scene);
    ASSERT_GE(rays.size(), 20u);
    for (double s : HighlightCosines) {
        SCOPED_TRACE(testing::Message() << "cosine " << s);
        UseLights(*scene, {LightForHighlight(rays[rays.size() / 2], s)});
        ExpectKernelsMatchTraceFromHit(*scene, rays);
    }
}

}  // namespace
