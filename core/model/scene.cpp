// SPDX-License-Identifier: MIT
// Scene lifetime and random generation.
#include "core/model/scene.h"

#include <ctime>
#include <new>

#include "core/model/random.h"

Scene::~Scene() {
    // The order in which the arrays are released, whatever the members'
    // declaration order.
    rowPixels.reset();
    spheres.reset();
    lights.reset();
}

void Scene::Generate() { Generate(static_cast<uint32_t>(std::time(nullptr))); }

namespace {

// Spheres drawn between two looks at the stop flag: a fraction of a
// millisecond's work.
constexpr uint32_t SpheresPerStopCheck = 4096;

bool Stopped(const std::atomic<bool>* stop) { return stop != nullptr && stop->load(); }

}  // namespace

void Scene::Generate(uint32_t seed, const std::atomic<bool>* stop) {
    RandomGenerator random(seed);

    // A count whose array cannot be had gives a scene without spheres rather
    // than an exception on the render thread.
    spheres.reset(new (std::nothrow) Sphere[sphereCount]);
    if (!spheres) sphereCount = 0;

    // Exactly seven draws per sphere, in this order; each colour channel is
    // the integer times the double nearest 0.01, which is not the same as a
    // division by 100.
    for (uint32_t i = 0; i < sphereCount; ++i) {
        if (i % SpheresPerStopCheck == 0 && Stopped(stop)) {
            // Abandoned: what is left is this seed's scene without spheres.
            spheres.reset();
            sphereCount = 0;
            random = RandomGenerator(seed);
            break;
        }
        Sphere& sphere = spheres[i];
        const double z = static_cast<double>(random.Next() % 100) + 40;
        const double y = static_cast<double>(random.Next() % 100) - 50;
        const double x = static_cast<double>(random.Next() % 100) - 50;
        sphere.center.Set(x, y, z);
        sphere.radius = static_cast<double>(random.Next() % 19) + 2;
        const double blue = static_cast<double>(random.Next() % 100) * 0.01;
        const double green = static_cast<double>(random.Next() % 100) * 0.01;
        const double red = static_cast<double>(random.Next() % 100) * 0.01;
        sphere.color.Set(red, green, blue);
        sphere.reflectivity = SphereReflectivity;
    }

    lightCount = 1;
    lights.reset(new (std::nothrow) Light[lightCount]);
    if (!lights) lightCount = 0;
    const double lightZ = static_cast<double>(random.Next() % 40);
    const double lightY = static_cast<double>(random.Next() % 100) - 50;
    const double lightX = static_cast<double>(random.Next() % 100) - 50;
    if (lightCount > 0) {
        lights[0].position.Set(lightX, lightY, lightZ);
        lights[0].color.Set(1.0, 1.0, 1.0);
    }

    ambient.Set(0.0, 0.0, 0.0);
    eye.Set(0.0, 0.0, 0.0);
    fieldOfView = 90.0;
    minDistance = SceneMinDistance;
    maxDistance = SceneMaxDistance;
    width = 640;
    height = 480;
}
