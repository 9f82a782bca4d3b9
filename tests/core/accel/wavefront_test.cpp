// SPDX-License-Identifier: MIT
// The wavefront row driver with each lane shading kernel against
// Scene::Trace (the recursion of TraceFromHit), pixel by pixel: every colour
// to the bit and each row's ray count, in generated scenes, between facing
// mirrors, with lights on and behind the hit point, and in hand-built scenes.
#include "core/accel/wavefront.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/accel/sphere_bvh.h"
#include "core/model/camera.h"
#include "core/model/scene.h"
#include "tests/core/accel/scene_fixtures.h"
#include "tests/core/accel/shade_kernels.h"

namespace {

void ExpectRowsMatchTrace(Scene& scene, uint32_t width, uint32_t height) {
    scene.width = width;
    scene.height = height;
    const double t = ViewPlaneHalfWidth(scene.fieldOfView);
    SphereBvh bvh;
    ASSERT_TRUE(bvh.Build(scene));
    for (const auto& [name, kernel] : ShadeKernels()) {
        SCOPED_TRACE(name);
        WavefrontScratch scratch;
        for (uint32_t y = 0; y < height; ++y) {
            const uint32_t rays = TraceRowWavefront(scene, bvh, kernel, y, t, scratch);
            scene.raysFired = 0;
            for (uint32_t x = 0; x < width; ++x) {
                Vector direction = PrimaryDirection(x, y, width, height, t);
                direction.Normalize();
                const Vector expected = scene.Trace(scene.eye, direction, nullptr);
                const Vector actual(scratch.pixelX[x], scratch.pixelY[x], scratch.pixelZ[x]);
                ASSERT_EQ(std::memcmp(&expected, &actual, sizeof(Vector)), 0)
                    << "pixel " << x << ", " << y << ": " << expected.x << " " << actual.x;
            }
            ASSERT_EQ(scene.raysFired, rays) << "row " << y;
            EXPECT_EQ(TraceDepth, 0u);
        }
    }
}

TEST(Wavefront, RowsMatchTraceOverCountsSizesAndSeeds) {
    struct Case {
        const char* name;
        uint32_t seed;
        uint32_t spheres;
        uint32_t width;
        uint32_t height;
    };
    const Case cases[] = {
        {"no spheres", 1234, 0, 9, 7},
        {"one sphere", 1234, 1, 40, 30},
        {"two spheres", 1234, 2, 40, 30},
        {"60 spheres, 1x1", 1234, 60, 1, 1},
        {"60, odd", 1234, 60, 37, 29},
        {"60, wide", 1234, 60, 161, 3},
        {"60, tall", 1234, 60, 3, 121},
        {"600 spheres", 1234, 600, 40, 30},
        {"6000 spheres", 1234, 6000, 12, 9},
        {"seed 7", 7, 60, 33, 21},
        {"seed 99", 99, 200, 33, 21},
        {"seed 4242", 4242, 60, 33, 21},
        // Enough highlights that PowNine's arguments cover its whole range.
        {"60, 320x240", 5, 60, 320, 240},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectRowsMatchTrace(*Generated(c.seed, c.spheres), c.width, c.height);
    }
}

TEST(Wavefront, FacingMirrorsStopAtTheDepthLimit) {
    // The middle pixel of an even frame looks straight along +z, between two
    // mirrors: its ray bounces until 100 calls, its neighbours nearly so.
    std::vector<Sphere> spheres = {Ball(0, 0, 40, 10), Ball(0, 0, 100, 10)};
    const auto scene = Built(spheres);
    scene->eye.Set(0, 0, 70);
    scene->lights[0].position.Set(0, 30, 70);
    ExpectRowsMatchTrace(*scene, 32, 24);
    SphereBvh bvh;
    ASSERT_TRUE(bvh.Build(*scene));
    WavefrontScratch scratch;
    const double t = ViewPlaneHalfWidth(scene->fieldOfView);
    EXPECT_GE(TraceRowWavefront(*scene, bvh, BestShadeKernel(), 12, t, scratch), 100u);
}

TEST(Wavefront, SpansBeyondTheRayBudgetMatchAndKeepTheirMemory) {
    // Two vast, nearly flat mirrors facing each other across the eye, seen
    // through a narrow field of view: every pixel of a row wider than a span
    // bounces to the depth limit, far more rays than a span keeps, so most
    // reflections go on in the recursion.
    std::vector<Sphere> spheres = {Ball(0, 0, -1e6, 1e6), Ball(0, 0, 1e6 + 100, 1e6)};
    const auto scene = Built(spheres);
    scene->eye.Set(0, 0, 50);
    scene->fieldOfView = 1;
    scene->lights[0].position.Set(0, 30, 50);
    ExpectRowsMatchTrace(*scene, 300, 5);

    SphereBvh bvh;
    ASSERT_TRUE(bvh.Build(*scene));
    WavefrontScratch scratch;
    const double t = ViewPlaneHalfWidth(scene->fieldOfView);
    EXPECT_GT(TraceRowWavefront(*scene, bvh, BestShadeKernel(), 2, t, scratch),
              10 * WavefrontRayBudget);
    // The span's memory is the one allocated for the first row, still.
    const SpanRays* span = scratch.span.get();
    ASSERT_NE(span, nullptr);
    EXPECT_GT(TraceRowWavefront(*scene, bvh, BestShadeKernel(), 3, t, scratch),
              10 * WavefrontRayBudget);
    EXPECT_EQ(scratch.span.get(), span);
}

TEST(Wavefront, LightsOnTheHitPointAndBehindIt) {
    // The middle ray meets the sphere exactly at z = 40, where the first
    // light sits: its direction is 0 / 0, NaN, and must light nothing, as in
    // the scalar test. The others light from the front and from behind.
    std::vector<Sphere> spheres = {Ball(0, 0, 50, 10), Ball(12, 3, 70, 6), Ball(-9, -4, 30, 2)};
    spheres[1].reflectivity = 0;
    const auto scene = Built(spheres);
    scene->lightCount = 3;
    scene->lights = std::make_unique<Light[]>(3);
    scene->lights[0].position = scene->eye + Vector(0, 0, 1) * 40.0;
    scene->lights[0].color.Set(1, 1, 1);
    scene->lights[1].position.Set(-20, 30, -10);
    scene->lights[1].color.Set(0.5, 0.75, 0.25);
    scene->lights[2].position.Set(0, 0, 200);
    scene->lights[2].color.Set(0.25, 0.5, 1);
    ExpectRowsMatchTrace(*scene, 32, 24);
    ExpectRowsMatchTrace(*scene, 17, 11);
}

TEST(Wavefront, HandBuiltScenesMatch) {
    std::vector<Sphere> spheres;
    AddFiller(spheres, 15, 100);
    spheres.push_back(Ball(0, 0, 50, 10));
    spheres.push_back(Ball(0, 0, 50, 10));
    spheres.push_back(Ball(5, 5, 55, 8));
    spheres.push_back(Ball(0, 0, 50, 4));
    spheres.push_back(Ball(20, 0, 50, 10));
    ExpectRowsMatchTrace(*Built(spheres), 41, 33);
    for (const Sphere& odd : {Ball(1e200, 0, 0, 1e199), Ball(std::nan(""), 0, 80, 5),
                              Ball(0, 0, 100, std::numeric_limits<double>::infinity())}) {
        SCOPED_TRACE("center x " + std::to_string(odd.center.x));
        ExpectRowsMatchTrace(*Built({Ball(0, 0, 60, 10), odd, Ball(5, 5, 40, 3)}), 17, 11);
    }
}

}  // namespace
