// SPDX-License-Identifier: MIT
// Scenes for the tests of the fast path against the straightforward one:
// generated ones, and hand-built ones of chosen spheres (with filler around
// them) that keep the constants of a generated scene. Also a stop that the
// work under test requests itself, through a worker setup function, and
// whether there are threads to request it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/model/random.h"
#include "core/model/scene.h"
#include "core/util/worker_pool.h"

inline std::unique_ptr<Scene> Generated(uint32_t seed, uint32_t spheres) {
    auto scene = std::make_unique<Scene>();
    scene->sphereCount = spheres;
    scene->Generate(seed);
    return scene;
}

// A scene of the given spheres, with the constants of a generated one.
inline std::unique_ptr<Scene> Built(const std::vector<Sphere>& spheres) {
    auto scene = Generated(1, 0);
    scene->sphereCount = static_cast<uint32_t>(spheres.size());
    scene->spheres = std::make_unique<Sphere[]>(spheres.size());
    for (size_t i = 0; i < spheres.size(); ++i) scene->spheres[i] = spheres[i];
    return scene;
}

inline Sphere Ball(double x, double y, double z, double radius) {
    Sphere sphere;
    sphere.center.Set(x, y, z);
    sphere.radius = radius;
    sphere.color.Set(0.5, 0.25, 0.75);
    sphere.reflectivity = SphereReflectivity;
    return sphere;
}

// Filler spheres around the interesting ones, so that they land in
// different blocks and boxes of the hierarchy, and enough of them that the
// scene is culled rather than tested block by block.
inline void AddFiller(std::vector<Sphere>& spheres, uint32_t seed, int count) {
    RandomGenerator random(seed);
    for (int i = 0; i < count; ++i) {
        spheres.push_back(Ball(static_cast<double>(random.Next() % 200) - 100,
                               static_cast<double>(random.Next() % 200) - 100,
                               static_cast<double>(random.Next() % 200) + 150,
                               static_cast<double>(random.Next() % 10 + 1)));
    }
}

// Handed over as the worker setup (a plain function), RequestStop turns the
// flag on from a helper thread of the work it watches, so that the stop
// lands inside that work wherever its threads are.
inline std::atomic<bool> StopFromWorker{false};
inline void RequestStop() { StopFromWorker = true; }

// Whether the process can start a worker thread at all (a WebAssembly build
// without threads cannot, and then works on the calling thread alone, where
// no helper ever calls RequestStop).
inline bool WorkerThreadsAvailable() {
    const std::function<void(unsigned)> nothing = [](unsigned) {};
    WorkerPool& pool = WorkerPool::Shared();
    const unsigned started = pool.Start(1, nothing);
    pool.Wait();
    return started == 1;
}
