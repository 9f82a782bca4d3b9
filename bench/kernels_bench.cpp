// SPDX-License-Identifier: MIT
// Kernel benchmarks: one intersection, one nearest-hit query (straightforward
// and per kernel of the fast path), packets of primary rays, building the
// hierarchy, and one small frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/frame_surface.h"
#include "core/accel/sphere_bvh.h"
#include "core/model/nearest_hit.h"
#include "core/model/random.h"
#include "core/model/scene.h"

namespace {

std::unique_ptr<Scene> MakeScene(uint32_t spheres) {
    auto scene = std::make_unique<Scene>();
    scene->sphereCount = spheres;
    scene->Generate(1234);
    return scene;
}

// Rays from the eye through the view, and from points on spheres in random
// directions, as in a frame's mix of primary and reflected rays.
struct Ray {
    Vector origin;
    Vector direction;
    const Sphere* exclude;
};

std::vector<Ray> MakeRays(const Scene& scene, size_t count) {
    RandomGenerator random(99);
    auto unit = [&] { return static_cast<double>(random.Next()) / 32767.0 * 2.0 - 1.0; };
    std::vector<Ray> rays;
    for (size_t i = 0; i < count; ++i) {
        Vector direction(unit(), unit(), 1.0);
        if (i % 2 == 1 && scene.sphereCount > 0) {
            const Sphere& sphere = scene.spheres[random.Next() % scene.sphereCount];
            Vector out(unit(), unit(), unit());
            out.Normalize();
            direction.Set(unit(), unit(), unit());
            direction.Normalize();
            rays.push_back({sphere.center + out * sphere.radius, direction, &sphere});
            continue;
        }
        direction.Normalize();
        rays.push_back({scene.eye, direction, nullptr});
    }
    return rays;
}

void BM_Intersect(benchmark::State& state) {
    const auto scene = MakeScene(60);
    const auto rays = MakeRays(*scene, 1024);
    size_t i = 0;
    for (auto _ : state) {
        const Ray& ray = rays[i++ % rays.size()];
        double t = 0.0;
        benchmark::DoNotOptimize(scene->spheres[i % 60].Intersect(ray.origin, ray.direction, t));
        benchmark::DoNotOptimize(t);
    }
}
BENCHMARK(BM_Intersect);

void BM_NearestStraightforward(benchmark::State& state) {
    const auto scene = MakeScene(static_cast<uint32_t>(state.range(0)));
    const auto rays = MakeRays(*scene, 4096);
    size_t i = 0;
    for (auto _ : state) {
        const Ray& ray = rays[i++ % rays.size()];
        benchmark::DoNotOptimize(FindNearestHit(*scene, ray.origin, ray.direction, ray.exclude));
    }
}
BENCHMARK(BM_NearestStraightforward)->Arg(60)->Arg(600);

// One ray at a time: a packet of one.
void NearestFast(benchmark::State& state, PacketKernel kernel) {
    const auto scene = MakeScene(static_cast<uint32_t>(state.range(0)));
    const auto rays = MakeRays(*scene, 4096);
    SphereBvh bvh;
    if (!bvh.Build(*scene)) {
        state.SkipWithError("no memory for the hierarchy");
        return;
    }
    if (kernel != nullptr) bvh.packetKernel = kernel;
    size_t i = 0;
    for (auto _ : state) {
        const Ray& ray = rays[i++ % rays.size()];
        benchmark::DoNotOptimize(bvh.Find(ray.origin, ray.direction, ray.exclude));
    }
}
void BM_NearestFastBest(benchmark::State& state) { NearestFast(state, nullptr); }
void BM_NearestFastPortable(benchmark::State& state) { NearestFast(state, FindPacketPortable); }
BENCHMARK(BM_NearestFastBest)->Arg(60)->Arg(600)->Arg(6000)->Arg(60000);
BENCHMARK(BM_NearestFastPortable)->Arg(60)->Arg(6000);
#if defined(__SSE2__) || defined(_M_X64)
void BM_NearestFastSse2(benchmark::State& state) { NearestFast(state, FindPacketSse2); }
BENCHMARK(BM_NearestFastSse2)->Arg(60)->Arg(6000);
#endif

// Packets of sixteen neighbouring primary rays of a 1920-pixel row; the
// time per ray is the time per packet over sixteen.
void BM_NearestPacket(benchmark::State& state) {
    const auto scene = MakeScene(static_cast<uint32_t>(state.range(0)));
    SphereBvh bvh;
    if (!bvh.Build(*scene)) {
        state.SkipWithError("no memory for the hierarchy");
        return;
    }
    std::vector<BvhRay> rays;
    RandomGenerator random(7);
    for (int packet = 0; packet < 256; ++packet) {
        const double x = static_cast<double>(random.Next() % 1800) / 960.0 - 1.0;
        const double y = static_cast<double>(random.Next() % 1000) / 960.0 - 0.5;
        for (uint32_t i = 0; i < MaxPacketRays; ++i) {
            Vector direction(x + i / 960.0, y, 1.0);
            direction.Normalize();
            rays.push_back({{0, 0, 0}, {direction.x, direction.y, direction.z}, NoSphere});
        }
    }
    BvhHit hits[MaxPacketRays];
    size_t packet = 0;
    for (auto _ : state) {
        bvh.FindPacket(&rays[(packet++ % 256) * MaxPacketRays], MaxPacketRays, hits);
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * MaxPacketRays);
}
BENCHMARK(BM_NearestPacket)->Arg(60)->Arg(600)->Arg(6000)->Arg(60000);

void BM_BuildHierarchy(benchmark::State& state) {
    const auto scene = MakeScene(static_cast<uint32_t>(state.range(0)));
    for (auto _ : state) {
        SphereBvh bvh;
        benchmark::DoNotOptimize(bvh.Build(*scene));
    }
}
BENCHMARK(BM_BuildHierarchy)->Arg(60)->Arg(6000)->Arg(60000)->Unit(benchmark::kMicrosecond);

void BM_Frame(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto scene = MakeScene(static_cast<uint32_t>(state.range(0)));
        ChecksumSurface surface(640, 480);
        RenderOptions options;
        options.threadCount = 1;
        state.ResumeTiming();
        scene->Render(surface, options);
        benchmark::DoNotOptimize(surface.checksum);
    }
}
BENCHMARK(BM_Frame)->Arg(60)->Arg(6000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
