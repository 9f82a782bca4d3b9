// SPDX-License-Identifier: MIT
// Scene::Trace on hand-built scenes whose colours follow in closed form: the
// nearest hit, ties, minDistance, exclude, lighting, the grey miss and the
// depth limit between two mirrors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/model/scene.h"
#include "tests/core/double_bits.h"

namespace {

void ExpectColor(const Vector& actual, const Vector& expected) {
    EXPECT_EQ(Bits(actual.x), Bits(expected.x)) << actual.x << " vs " << expected.x;
    EXPECT_EQ(Bits(actual.y), Bits(expected.y)) << actual.y << " vs " << expected.y;
    EXPECT_EQ(Bits(actual.z), Bits(expected.z)) << actual.z << " vs " << expected.z;
}

// A scene with the generated constants and the given spheres and lights.
void Fill(Scene& scene, const std::vector<Sphere>& spheres, const std::vector<Light>& lights) {
    scene.sphereCount = static_cast<uint32_t>(spheres.size());
    scene.spheres = std::make_unique<Sphere[]>(spheres.size());
    for (size_t i = 0; i < spheres.size(); ++i) scene.spheres[i] = spheres[i];
    scene.lightCount = static_cast<uint32_t>(lights.size());
    scene.lights = std::make_unique<Light[]>(lights.size());
    for (size_t i = 0; i < lights.size(); ++i) scene.lights[i] = lights[i];
    scene.fieldOfView = 90.0;
    scene.minDistance = SceneMinDistance;
    scene.maxDistance = SceneMaxDistance;
    scene.width = 640;
    scene.height = 480;
}

const Vector Origin(0, 0, 0);
const Vector Forward(0, 0, 1);
const Vector Grey(0.3, 0.3, 0.3);
const Light LightAtEye{Vector(0, 0, 0), Vector(1, 1, 1)};

Sphere Matte(const Vector& center, double radius, const Vector& color) {
    return Sphere{center, radius, color, 0.0};
}

// Seen head-on with the light at the eye, a sphere shows its colour in full
// (d = 1) plus the whole highlight (s = 1, weight 0.8).
Vector HeadOn(const Vector& color) { return color + Vector(1, 1, 1) * 0.8; }

TEST(SceneTrace, NoSpheresGivesGreyAndCountsEveryRay) {
    Scene scene;
    Fill(scene, {}, {LightAtEye});
    for (uint32_t call = 1; call <= 3; ++call) {
        ExpectColor(scene.Trace(Origin, Vector(0.6, 0, 0.8), nullptr), Grey);
        EXPECT_EQ(scene.raysFired, call);
        EXPECT_EQ(TraceDepth, 0u);
    }
}

TEST(SceneTrace, HitSelection) {
    const Vector red(0.5, 0, 0);
    const Vector green(0, 0.5, 0);
    const Vector blue(0, 0, 0.5);
    struct Case {
        std::string name;
        Vector origin;
        std::vector<Sphere> spheres;
        int excluded;  // index of the sphere passed as exclude, or -1
        Vector expected;
    };
    const std::vector<Case> cases = {
        {"the nearer sphere wins, wherever it is in the array",
         Origin,
         {Matte(Vector(0, 0, 80), 10, red), Matte(Vector(0, 0, 50), 10, green)},
         -1,
         HeadOn(green)},
        {"of two at the same distance the earlier wins",
         Origin,
         {Matte(Vector(0, 0, 50), 10, red), Matte(Vector(0, 0, 50), 10, green)},
         -1,
         HeadOn(red)},
        {"same distance, other order",
         Origin,
         {Matte(Vector(0, 0, 50), 10, green), Matte(Vector(0, 0, 50), 10, red)},
         -1,
         HeadOn(green)},
        {"a sphere closer than minDistance is skipped",
         Vector(0, 0, 39.95),
         {Matte(Vector(0, 0, 50), 10, red), Matte(Vector(0, 0, 80), 5, green)},
         -1,
         Vector(0, 0.5, 0) + Vector(1, 1, 1) * 0.8},
        {"a sphere behind the origin is never hit",
         Origin,
         {Matte(Vector(0, 0, -50), 10, red)},
         -1,
         Grey},
        {"the excluded sphere is never hit", Origin, {Matte(Vector(0, 0, 50), 10, red)}, 0, Grey},
        {"the excluded sphere does not hide the one behind",
         Origin,
         {Matte(Vector(0, 0, 50), 10, red), Matte(Vector(0, 0, 100), 10, blue)},
         0,
         HeadOn(blue)},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Scene scene;
        Fill(scene, test.spheres, {Light{test.origin, Vector(1, 1, 1)}});
        const Sphere* exclude =
            test.excluded < 0 ? nullptr : &scene.spheres[static_cast<size_t>(test.excluded)];
        ExpectColor(scene.Trace(test.origin, Forward, exclude), test.expected);
        EXPECT_EQ(scene.raysFired, 1u);
        EXPECT_EQ(TraceDepth, 0u);
    }
}

// The boundary itself: a hit at exactly minDistance does not count.
TEST(SceneTrace, HitAtExactlyMinDistanceIsSkipped) {
    Scene scene;
    // The origin on the surface, going in: Intersect reports the far root, 20.
    Fill(scene, {Matte(Vector(0, 0, 10), 10, Vector(0.5, 0, 0))}, {LightAtEye});
    double distance = 0;
    ASSERT_TRUE(scene.spheres[0].Intersect(Origin, Forward, distance));
    ASSERT_EQ(distance, 20);

    scene.minDistance = 20;
    ExpectColor(scene.Trace(Origin, Forward, nullptr), Grey);
    // Just below, the far side is hit; the light lies behind that surface.
    scene.minDistance = std::nextafter(20.0, 0.0);
    ExpectColor(scene.Trace(Origin, Forward, nullptr), Vector(0, 0, 0));
}

TEST(SceneTrace, Lighting) {
    const Vector color(0.25, 0.5, 0.75);
    struct Case {
        std::string name;
        Light light;
        Vector expected;
    };
    const std::vector<Case> cases = {
        {"light at the eye: full diffuse and highlight", LightAtEye, HeadOn(color)},
        {"light behind the surface adds nothing", Light{Vector(0, 0, 100), Vector(1, 1, 1)},
         Vector(0, 0, 0)},
        {"light exactly at the hit point adds nothing", Light{Vector(0, 0, 40), Vector(1, 1, 1)},
         Vector(0, 0, 0)},
        {"the highlight has the light's colour, the diffuse term is tinted",
         Light{Vector(0, 0, 0), Vector(1, 0.5, 0)},
         MulComponents(color, Vector(1, 0.5, 0)) + Vector(1, 0.5, 0) * 0.8},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Scene scene;
        Fill(scene, {Matte(Vector(0, 0, 50), 10, color)}, {test.light});
        ExpectColor(scene.Trace(Origin, Forward, nullptr), test.expected);
    }
}

// Light at 90 degrees to the view, 45 to the normal: a diffuse term of
// c = cos 45 and a highlight of 0.8 c^9, the mirrored light leaving at 45
// degrees to the view as well.
TEST(SceneTrace, ObliqueLightGivesCosineDiffuseAndNinthPowerHighlight) {
    Scene scene;
    Fill(scene, {Matte(Vector(0, 0, 50), 10, Vector(1, 1, 1))},
         {Light{Vector(40, 0, 0), Vector(1, 1, 1)}});
    const Vector color = scene.Trace(Origin, Forward, nullptr);
    const double c = std::sqrt(0.5);
    EXPECT_NEAR(color.x, c + 0.8 * std::pow(c, 9), 1e-15);
    EXPECT_EQ(color.x, color.y);
    EXPECT_EQ(color.x, color.z);
}

TEST(SceneTrace, ReflectedMissAddsGreyTimesReflectivity) {
    Scene scene;
    Fill(scene, {Sphere{Vector(0, 0, 50), 10, Vector(0.25, 0.5, 0.75), SphereReflectivity}},
         {Light{Vector(0, 0, 100), Vector(1, 1, 1)}});
    const Vector color = scene.Trace(Origin, Forward, nullptr);
    // The light is behind the surface, so the mirror image is all there is.
    ExpectColor(color, Grey * SphereReflectivity);
    EXPECT_NEAR(color.x, 0.18, 1e-8);
    EXPECT_EQ(scene.raysFired, 2u);
    EXPECT_EQ(TraceDepth, 0u);
}

// Two mirrors facing each other across the eye: the ray bounces between them
// until the chain holds 100 calls; the innermost adds no reflection.
TEST(SceneTrace, FacingMirrorsStopAfterOneHundredCalls) {
    const Vector color(0.1, 0.2, 0.3);
    Scene scene;
    Fill(scene,
         {Sphere{Vector(0, 0, 50), 10, color, SphereReflectivity},
          Sphere{Vector(0, 0, -50), 10, color, SphereReflectivity}},
         {LightAtEye});
    ASSERT_EQ(TraceDepth, 0u);
    const Vector seen = scene.Trace(Origin, Forward, nullptr);
    EXPECT_EQ(scene.raysFired, 100u);
    EXPECT_EQ(TraceDepth, 0u);

    // Every bounce is lit head-on: lit * (1 + r + r^2 + ... + r^99).
    const Vector lit = HeadOn(color);
    const double series = (1 - std::pow(SphereReflectivity, 100)) / (1 - SphereReflectivity);
    EXPECT_NEAR(seen.x, lit.x * series, 1e-12);
    EXPECT_NEAR(seen.y, lit.y * series, 1e-12);
    EXPECT_NEAR(seen.z, lit.z * series, 1e-12);

    // The count starts again for the next primary ray.
    scene.Trace(Origin, Forward, nullptr);
    EXPECT_EQ(scene.raysFired, 200u);
    EXPECT_EQ(TraceDepth, 0u);
}

}  // namespace
