// SPDX-License-Identifier: MIT
// Scene construction and random generation: the generator's sequence, the
// draw order, the value ranges, and counts that cannot be allocated.
#include "core/model/scene.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "core/model/random.h"
#include "tests/core/double_bits.h"

// An array that cannot be allocated must give a scene without spheres; under
// AddressSanitizer a failed allocation aborts unless it may return null.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace {

void ExpectSameBits(const Vector& a, const Vector& b) {
    EXPECT_EQ(Bits(a.x), Bits(b.x));
    EXPECT_EQ(Bits(a.y), Bits(b.y));
    EXPECT_EQ(Bits(a.z), Bits(b.z));
}

void ExpectSameScene(const Scene& a, const Scene& b) {
    ASSERT_EQ(a.sphereCount, b.sphereCount);
    for (uint32_t i = 0; i < a.sphereCount; ++i) {
        SCOPED_TRACE("sphere " + std::to_string(i));
        ExpectSameBits(a.spheres[i].center, b.spheres[i].center);
        EXPECT_EQ(Bits(a.spheres[i].radius), Bits(b.spheres[i].radius));
        ExpectSameBits(a.spheres[i].color, b.spheres[i].color);
        EXPECT_EQ(Bits(a.spheres[i].reflectivity), Bits(b.spheres[i].reflectivity));
    }
    ASSERT_EQ(a.lightCount, b.lightCount);
    for (uint32_t i = 0; i < a.lightCount; ++i) {
        ExpectSameBits(a.lights[i].position, b.lights[i].position);
        ExpectSameBits(a.lights[i].color, b.lights[i].color);
    }
}

TEST(RandomGenerator, FollowsThePortableExampleSequence) {
    // The first draws of the C standard's example generator seeded with 1.
    RandomGenerator one(1);
    for (uint32_t expected : {16838u, 5758u, 10113u, 17515u, 31051u})
        EXPECT_EQ(one.Next(), expected);

    // The state wraps modulo 2^32 and only bits 16 to 30 are drawn.
    RandomGenerator top(0xFFFFFFFFu);
    EXPECT_EQ(top.Next(), ((0xFFFFFFFFu * 1103515245u + 12345u) >> 16) & 0x7FFFu);
    EXPECT_EQ(top.state, 0xFFFFFFFFu * 1103515245u + 12345u);
}

TEST(Scene, ConstructionLeavesNoArrays) {
    const Scene scene;
    EXPECT_EQ(scene.sphereCount, 0u);
    EXPECT_EQ(scene.raysFired, 0u);
    EXPECT_EQ(scene.spheres, nullptr);
    EXPECT_EQ(scene.lights, nullptr);
    EXPECT_EQ(scene.rowPixels, nullptr);
    ExpectSameBits(scene.ambient, Vector(0, 0, 0));
    ExpectSameBits(scene.eye, Vector(0, 0, 0));
}

// Seed 20261222, two spheres: the seventeen draws are 8483, 19485, 17103,
// 5850, 30240, 9614, 21825 | 31509, 17430, 3241, 30281, 3054, 431, 26506 |
// 10674, 20176, 7673; each sphere takes z, y, x, radius, blue, green, red.
TEST(SceneGenerate, DrawsInOrderForAFixedSeed) {
    Scene scene;
    scene.sphereCount = 2;
    scene.Generate(20261222);

    struct Expected {
        Vector center;
        double radius;
        Vector color;
    };
    const Expected spheres[] = {
        {Vector(-47, 35, 123), 19, Vector(25 * 0.01, 14 * 0.01, 40 * 0.01)},
        {Vector(-9, -20, 49), 16, Vector(6 * 0.01, 31 * 0.01, 54 * 0.01)},
    };
    ASSERT_EQ(scene.sphereCount, 2u);
    for (uint32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE("sphere " + std::to_string(i));
        ExpectSameBits(scene.spheres[i].center, spheres[i].center);
        EXPECT_EQ(scene.spheres[i].radius, spheres[i].radius);
        ExpectSameBits(scene.spheres[i].color, spheres[i].color);
        EXPECT_EQ(Bits(scene.spheres[i].reflectivity), Bits(0.6000000238418579));
    }
    ASSERT_EQ(scene.lightCount, 1u);
    ExpectSameBits(scene.lights[0].position, Vector(23, 26, 34));
    ExpectSameBits(scene.lights[0].color, Vector(1, 1, 1));
}

TEST(SceneGenerate, SetsTheConstants) {
    Scene scene;
    scene.sphereCount = 3;
    scene.Generate(5);
    ExpectSameBits(scene.ambient, Vector(0, 0, 0));
    ExpectSameBits(scene.eye, Vector(0, 0, 0));
    EXPECT_EQ(scene.fieldOfView, 90.0);
    EXPECT_EQ(Bits(scene.minDistance), Bits(0.10000000149011612));
    EXPECT_EQ(Bits(scene.maxDistance), Bits(3.4028234663852886e38));
    EXPECT_EQ(scene.width, 640u);
    EXPECT_EQ(scene.height, 480u);
    EXPECT_EQ(scene.rowPixels, nullptr);
    EXPECT_EQ(scene.raysFired, 0u);
}

// With no spheres the light takes the first three draws (8483, 19485, 17103
// for this seed).
TEST(SceneGenerate, ZeroSpheresStillDrawTheLight) {
    Scene scene;
    scene.Generate(20261222);
    EXPECT_EQ(scene.sphereCount, 0u);
    EXPECT_NE(scene.spheres, nullptr) << "an empty array, not none";
    ASSERT_EQ(scene.lightCount, 1u);
    ExpectSameBits(scene.lights[0].position, Vector(-47, 35, 3));
    ExpectSameBits(scene.lights[0].color, Vector(1, 1, 1));
}

TEST(SceneGenerate, ValuesStayInTheirRanges) {
    for (uint32_t seed = 0; seed < 200; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Scene scene;
        scene.sphereCount = 60;
        scene.Generate(seed * 2654435761u);
        ASSERT_EQ(scene.sphereCount, 60u);
        for (uint32_t i = 0; i < scene.sphereCount; ++i) {
            const Sphere& sphere = scene.spheres[i];
            for (double coordinate : {sphere.center.x, sphere.center.y}) {
                ASSERT_GE(coordinate, -50);
                ASSERT_LE(coordinate, 49);
                ASSERT_EQ(coordinate, std::floor(coordinate));
            }
            ASSERT_GE(sphere.center.z, 40);
            ASSERT_LE(sphere.center.z, 139);
            ASSERT_EQ(sphere.center.z, std::floor(sphere.center.z));
            ASSERT_GE(sphere.radius, 2);
            ASSERT_LE(sphere.radius, 20);
            ASSERT_EQ(sphere.radius, std::floor(sphere.radius));
            ASSERT_GE(sphere.center.z - sphere.radius, 20) << "the eye is outside every sphere";
            for (double channel : {sphere.color.x, sphere.color.y, sphere.color.z}) {
                ASSERT_GE(channel, 0);
                ASSERT_LE(channel, 0.99);
            }
        }
        const Light& light = scene.lights[0];
        ASSERT_GE(light.position.z, 0);
        ASSERT_LE(light.position.z, 39);
        ASSERT_GE(light.position.x, -50);
        ASSERT_LE(light.position.x, 49);
        ASSERT_GE(light.position.y, -50);
        ASSERT_LE(light.position.y, 49);
    }
}

// Channels are n * 0.01, which differs from n / 100 for exactly ten n; all
// hundred values turn up across enough scenes, so each is checked bit for bit.
TEST(SceneGenerate, ColourChannelsAreTimesPointZeroOne) {
    std::vector<int> differing;
    for (int n = 0; n < 100; ++n) {
        if (Bits(n * 0.01) != Bits(n / 100.0)) differing.push_back(n);
    }
    EXPECT_EQ(differing, (std::vector<int>{35, 41, 47, 57, 69, 70, 82, 83, 94, 95}));

    std::set<int> seen;
    for (uint32_t seed = 0; seed < 50; ++seed) {
        Scene scene;
        scene.sphereCount = 60;
        scene.Generate(seed);
        for (uint32_t i = 0; i < scene.sphereCount; ++i) {
            const Vector& color = scene.spheres[i].color;
            for (double channel : {color.x, color.y, color.z}) {
                const int n = static_cast<int>(std::lround(channel * 100));
                ASSERT_EQ(Bits(channel), Bits(n * 0.01)) << "seed " << seed << " n " << n;
                seen.insert(n);
            }
        }
    }
    EXPECT_EQ(seen.size(), 100u);
}

TEST(SceneGenerate, SameSeedGivesTheSameScene) {
    for (uint32_t count : {0u, 1u, 60u, 500u}) {
        SCOPED_TRACE("count " + std::to_string(count));
        Scene first;
        first.sphereCount = count;
        first.Generate(987654321);
        Scene second;
        second.sphereCount = count;
        second.Generate(987654321);
        ExpectSameScene(first, second);
    }
}

// The seedless Generate uses the time in seconds: two scenes made within one
// second are identical. Retried when the clock ticks over in between.
TEST(SceneGenerate, SameSecondGivesTheSameScene) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        const std::time_t before = std::time(nullptr);
        Scene first;
        first.sphereCount = 60;
        first.Generate();
        Scene second;
        second.sphereCount = 60;
        second.Generate();
        if (std::time(nullptr) != before) continue;
        ExpectSameScene(first, second);
        Scene seeded;
        seeded.sphereCount = 60;
        seeded.Generate(static_cast<uint32_t>(before));
        ExpectSameScene(first, seeded);
        return;
    }
    FAIL() << "the clock ticked over during every attempt";
}

// Memory that would be committed on first touch cannot prove anything: with
// overcommit always on, the array is "allocated" and filling it exhausts RAM.
bool AllocationsCanFail() {
    std::ifstream policy("/proc/sys/vm/overcommit_memory");
    int mode = 0;
    return !(policy >> mode) || mode != 1;
}

// No sphere array, and the light drawn as in a scene without spheres.
void ExpectSeedsSceneWithoutSpheres(const Scene& scene, uint32_t seed) {
    EXPECT_EQ(scene.sphereCount, 0u);
    EXPECT_EQ(scene.spheres, nullptr);
    ASSERT_EQ(scene.lightCount, 1u);
    Scene empty;
    empty.Generate(seed);
    ExpectSameBits(scene.lights[0].position, empty.lights[0].position);
}

TEST(SceneGenerate, UnallocatableCountGivesNoSpheres) {
    if (!AllocationsCanFail()) GTEST_SKIP() << "the kernel never refuses an allocation here";
    // 0xFFFFFFFF is what a setting of -1 becomes: far more spheres than memory.
    Scene scene;
    scene.sphereCount = 0xFFFFFFFFu;
    scene.Generate(1);
    ExpectSeedsSceneWithoutSpheres(scene, 1);

    const Vector color = scene.Trace(Vector(0, 0, 0), Vector(0, 0, 1), nullptr);
    ExpectSameBits(color, Vector(0.3, 0.3, 0.3));
}

// A stop abandons the spheres at once, whatever their number, and leaves the
// seed's scene without spheres; a stop flag that stays false changes nothing.
TEST(SceneGenerate, StopLeavesTheSceneWithoutSpheres) {
    const std::atomic<bool> stop{true};
    Scene scene;
    scene.sphereCount = 1000000;
    scene.Generate(1, &stop);
    ExpectSeedsSceneWithoutSpheres(scene, 1);
    EXPECT_EQ(scene.fieldOfView, 90.0);
    EXPECT_EQ(scene.width, 640u);
}

TEST(SceneGenerate, StopFlagLeftFalseChangesNothing) {
    const std::atomic<bool> stop{false};
    for (uint32_t count : {0u, 4096u, 10000u}) {
        SCOPED_TRACE("count " + std::to_string(count));
        Scene plain;
        plain.sphereCount = count;
        plain.Generate(31337);
        Scene watched;
        watched.sphereCount = count;
        watched.Generate(31337, &stop);
        ExpectSameScene(plain, watched);
    }
}

}  // namespace
