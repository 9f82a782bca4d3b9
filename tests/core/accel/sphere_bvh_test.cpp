// SPDX-License-Identifier: MIT
// The tree and its queries against the straightforward nearest hit, bit for
// bit: single rays and packets through every packet kernel, over random rays
// in generated scenes and over hand-built scenes where a careless shortcut
// would pick another sphere or another distance: overlapping and nested
// spheres, rays that graze a sphere, equal distances, rays that start on a
// surface, the excluded sphere and values too large for the culling bounds;
// and a build that is stopped.
#include "core/accel/sphere_bvh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/model/nearest_hit.h"
#include "core/model/random.h"
#include "core/model/scene.h"
#include "tests/core/accel/scene_fixtures.h"

namespace {

// Rays of every kind a frame makes, and some it does not: from the eye, from
// points on and inside spheres, from random points, with unnormalised and
// axis-aligned directions.
struct Ray {
    Vector origin;
    Vector direction;
    const Sphere* exclude;
};

std::vector<Ray> SampleRays(const Scene& scene, uint32_t seed, size_t count) {
    RandomGenerator random(seed);
    auto unit = [&] { return static_cast<double>(random.Next()) / 16383.5 - 1.0; };
    std::vector<Ray> rays;
    for (size_t i = 0; i < count; ++i) {
        Vector direction(unit(), unit(), unit());
        if (i % 7 == 0) direction.Set(0.0, 0.0, i % 14 == 0 ? 1.0 : -1.0);
        if (i % 11 == 0) direction.Set(unit(), 0.0, unit());
        if (i % 5 != 4) direction.Normalize();
        const Sphere* on =
            scene.sphereCount > 0 ? &scene.spheres[random.Next() % scene.sphereCount] : nullptr;
        switch (i % 4) {
            case 0:
                rays.push_back({scene.eye, direction, nullptr});
                break;
            case 1:
                if (on != nullptr) {
                    // A point on the surface, leaving it: a reflected ray.
                    Vector out(unit(), unit(), unit());
                    out.Normalize();
                    rays.push_back({on->center + out * on->radius, direction, on});
                    break;
                }
                [[fallthrough]];
            case 2:
                rays.push_back({Vector(unit() * 80, unit() * 80, unit() * 80 + 80), direction, on});
                break;
            default:
                rays.push_back({on != nullptr ? on->center : scene.eye, direction, nullptr});
                break;
        }
    }
    return rays;
}

std::vector<std::pair<const char*, PacketKernel>> PacketKernels() {
    std::vector<std::pair<const char*, PacketKernel>> kernels = {{"best", BestPacketKernel()},
                                                                 {"portable", FindPacketPortable}};
#if defined(__SSE2__) || defined(_M_X64)
    kernels.push_back({"sse2", FindPacketSse2});
#endif
#if defined(__wasm_simd128__)
    kernels.push_back({"wasm-simd", FindPacketWasmSimd});
#endif
    return kernels;
}

void ExpectSameHit(const Scene& scene, const Ray& ray, const NearestHit& actual, size_t i) {
    const NearestHit expected = FindNearestHit(scene, ray.origin, ray.direction, ray.exclude);
    ASSERT_EQ(expected.sphere, actual.sphere) << "ray " << i;
    // Bits, not values: -0 and 0 or NaNs would compare wrongly.
    ASSERT_EQ(std::memcmp(&expected.distance, &actual.distance, sizeof(double)), 0)
        << "ray " << i << ": " << expected.distance << " vs " << actual.distance;
}

// Packets as the renderer makes them: a ray with others that start near it
// (or, as primary rays do, at the very same point) and point nearly the same
// way (a few ulps off, to a few degrees and a few units off), so that the
// packet's cone is narrow and culls.
std::vector<Ray> PacketAround(const Ray& ray, uint32_t seed, bool sameOrigin = false) {
    RandomGenerator random(seed);
    auto unit = [&] { return static_cast<double>(random.Next()) / 16383.5 - 1.0; };
    std::vector<Ray> packet{ray};
    const double spreads[] = {0.0, 1e-15, 1e-9, 1e-3, 0.02, 0.1};
    const double spread = spreads[seed % 6];
    while (packet.size() < MaxPacketRays) {
        Vector direction = ray.direction + Vector(unit(), unit(), unit()) * spread;
        direction.Normalize();
        const Vector offset = Vector(unit(), unit(), unit()) * (spread * 20);
        const Vector origin = sameOrigin ? ray.origin : ray.origin + offset;
        packet.push_back({origin, direction, packet.size() % 3 == 0 ? nullptr : ray.exclude});
    }
    packet.resize(1 + seed % MaxPacketRays);
    return packet;
}

BvhRay PacketRay(const SphereBvh& bvh, const Ray& ray) {
    BvhRay packed{{ray.origin.x, ray.origin.y, ray.origin.z},
                  {ray.direction.x, ray.direction.y, ray.direction.z},
                  NoSphere};
    if (ray.exclude != nullptr && bvh.sphereCount > 0 && ray.exclude >= bvh.spheres &&
        ray.exclude < bvh.spheres + bvh.sphereCount) {
        packed.exclude = static_cast<uint32_t>(ray.exclude - bvh.spheres);
    }
    return packed;
}

void ExpectSamePacketHits(const Scene& scene, const SphereBvh& bvh, const std::vector<Ray>& packet,
                          size_t first) {
    BvhRay rays[MaxPacketRays];
    BvhHit hits[MaxPacketRays];
    for (size_t i = 0; i < packet.size(); ++i) rays[i] = PacketRay(bvh, packet[i]);
    bvh.FindPacket(rays, static_cast<uint32_t>(packet.size()), hits);
    for (size_t i = 0; i < packet.size(); ++i) {
        NearestHit actual;
        actual.distance = hits[i].distance;
        if (hits[i].index != NoSphere) actual.sphere = scene.spheres.get() + hits[i].index;
        ExpectSameHit(scene, packet[i], actual, first + i);
    }
}

void ExpectSameHits(const Scene& scene, const std::vector<Ray>& rays) {
    SphereBvh bvh;
    ASSERT_TRUE(bvh.Build(scene));
    for (const auto& [name, kernel] : PacketKernels()) {
        SCOPED_TRACE(name);
        bvh.packetKernel = kernel;
        for (size_t i = 0; i < rays.size(); ++i) {
            const Ray& ray = rays[i];
            ExpectSameHit(scene, ray, bvh.Find(ray.origin, ray.direction, ray.exclude), i);
            if (::testing::Test::HasFatalFailure()) return;
        }
        // The given rays side by side, whatever their directions, in packets
        // of 1 to MaxPacketRays, and each with a packet of rays close to it,
        // every fourth also with one of rays from its very origin.
        for (size_t first = 0, size = 1; first < rays.size();
             first += size, size = size % MaxPacketRays + 1) {
            const size_t end = std::min(rays.size(), first + size);
            ExpectSamePacketHits(scene, bvh, {&rays[first], &rays[first] + (end - first)}, first);
            if (::testing::Test::HasFatalFailure()) return;
        }
        for (size_t i = 0; i < rays.size(); ++i) {
            ExpectSamePacketHits(scene, bvh, PacketAround(rays[i], static_cast<uint32_t>(i)), i);
            if (i % 4 == 0) {
                ExpectSamePacketHits(scene, bvh,
                                     PacketAround(rays[i], static_cast<uint32_t>(i), true), i);
            }
            if (::testing::Test::HasFatalFailure()) return;
        }
    }
}

TEST(FastQuery, MatchesStraightforwardOnGeneratedScenes) {
    // Up to 512 spheres packets test every block's bounding sphere, beyond
    // that they walk the tree.
    for (uint32_t spheres : {0u, 1u, 2u, 5u, 60u, 200u, 600u, 6000u, 12000u}) {
        SCOPED_TRACE("spheres " + std::to_string(spheres));
        const auto scene = Generated(spheres + 17, spheres);
        ExpectSameHits(*scene, SampleRays(*scene, spheres + 3, spheres >= 6000 ? 300 : 3000));
    }
}

TEST(FastQuery, EqualDistancesGoToTheLowerIndex) {
    // Copies of one sphere at indices far apart, and a larger one that the
    // axis ray enters at the same distance, 40.
    std::vector<Sphere> spheres;
    AddFiller(spheres, 5, 60);
    spheres.push_back(Ball(0, 0, 50, 10));
    AddFiller(spheres, 6, 60);
    spheres.push_back(Ball(0, 0, 50, 10));
    spheres.insert(spheres.begin() + 3, Ball(0, 0, 50, 10));
    spheres.push_back(Ball(0, 0, 60, 20));
    const auto scene = Built(spheres);
    std::vector<Ray> rays;
    for (int i = -20; i <= 20; ++i) {
        Vector direction(i * 0.01, i * -0.007, 1.0);
        direction.Normalize();
        rays.push_back({scene->eye, direction, nullptr});
        rays.push_back({scene->eye, direction, &scene->spheres[3]});
    }
    ExpectSameHits(*scene, rays);
    const NearestHit hit = FindNearestHit(*scene, scene->eye, Vector(0, 0, 1), nullptr);
    EXPECT_EQ(hit.sphere, &scene->spheres[3]);
    EXPECT_EQ(hit.distance, 40.0);
}

TEST(FastQuery, GrazingRaysNestedAndOverlappingSpheres) {
    std::vector<Sphere> spheres;
    AddFiller(spheres, 7, 120);
    spheres.push_back(Ball(10, 0, 50, 10));        // touched by the z axis
    spheres.push_back(Ball(10, 0, 50, 9.999999));  // nested just inside it
    spheres.push_back(Ball(10, 0, 50, 5));         // and deeper inside
    spheres.push_back(Ball(-10, 0, 50, 10));       // touched from the other side
    spheres.push_back(Ball(0, 0, 80, 20));         // overlapping both
    spheres.push_back(Ball(0, 20, 50, 20));        // overlapping the first
    const auto scene = Built(spheres);
    std::vector<Ray> rays;
    // Directions a few ulps either side of the tangent ones, where the
    // discriminant is a rounding error and the roots are off by sqrt(eps).
    for (int step = -40; step <= 40; ++step) {
        const double tilt = std::ldexp(static_cast<double>(step), -52);
        for (const Vector& origin : {Vector(0, 0, 0), Vector(0, 0, 20), Vector(0, 0.5, 10)}) {
            rays.push_back({origin, Vector(tilt, 0.0, 1.0), nullptr});
            rays.push_back({origin, Vector(tilt, tilt, 1.0), nullptr});
            Vector slanted(0.2 + tilt, 1e-9, 1.0);
            slanted.Normalize();
            rays.push_back({origin, slanted, nullptr});
        }
    }
    rays.push_back({Vector(10, 0, 50), Vector(0, 0, 1), nullptr});  // from the center
    ExpectSameHits(*scene, rays);
    ExpectSameHits(*scene, SampleRays(*scene, 8, 3000));

    // The grazing ray on the rim of its packet's cone: the touched sphere
    // lies just outside the cone, where only the margin keeps it in.
    SphereBvh bvh;
    ASSERT_TRUE(bvh.Build(*scene));
    for (int step = -40; step <= 40; ++step) {
        const double tilt = std::ldexp(static_cast<double>(step), -52);
        for (const double away : {-0.3, -0.01, 0.0}) {
            Vector axis(away, 0.0, 1.0);
            axis.Normalize();
            const std::vector<Ray> packet{{Vector(0, 0, 0), axis, nullptr},
                                          {Vector(0, 0, 0), Vector(tilt, 0.0, 1.0), nullptr},
                                          {Vector(0, 0, 0), Vector(-tilt, 0.0, 1.0), nullptr}};
            ExpectSamePacketHits(*scene, bvh, packet, 0);
        }
    }
}

TEST(FastQuery, RaysFromASurfaceAndTheExcludedSphere) {
    // Rays that start on one sphere, at a point inside another, leaving it
    // or entering it, with it excluded or not.
    std::vector<Sphere> spheres;
    AddFiller(spheres, 9, 100);
    spheres.push_back(Ball(0, 0, 50, 10));
    spheres.push_back(Ball(0, 0, 58, 5));
    spheres.push_back(Ball(0, 0, 75, 15));
    const auto scene = Built(spheres);
    const Sphere* first = &scene->spheres[100];
    std::vector<Ray> rays;
    for (const double z : {40.0, 60.0, 53.0, 60.0 - 1e-12}) {
        for (const double dz : {1.0, -1.0}) {
            for (const Sphere* exclude : {static_cast<const Sphere*>(nullptr), first, first + 1}) {
                rays.push_back({Vector(0, 0, z), Vector(0, 0, dz), exclude});
                Vector slanted(0.3, -0.2, dz);
                slanted.Normalize();
                rays.push_back({Vector(0, 0, z), slanted, exclude});
            }
        }
    }
    // A pointer that is no sphere of this scene excludes nothing.
    const Sphere stranger = Ball(0, 0, 50, 10);
    rays.push_back({Vector(0, 0, 0), Vector(0, 0, 1), &stranger});
    ExpectSameHits(*scene, rays);
}

TEST(FastQuery, ValuesBeyondTheCullingBoundsFallBackExactly) {
    std::vector<Sphere> spheres;
    AddFiller(spheres, 11, 100);
    const auto moderate = Built(spheres);
    std::vector<Ray> rays = SampleRays(*moderate, 12, 300);
    rays.push_back({Vector(1e150, 0, 0), Vector(-1, 0, 0), nullptr});
    rays.push_back({Vector(0, 0, 0), Vector(1e-150, 0, 1), nullptr});
    rays.push_back({Vector(0, 0, 0), Vector(1e-300, 1e-300, 1e-300), nullptr});
    rays.push_back({Vector(0, 0, 0), Vector(0, 0, 0), nullptr});
    rays.push_back({Vector(0, 0, 0), Vector(std::nan(""), 0, 1), nullptr});
    ExpectSameHits(*moderate, rays);

    spheres.push_back(Ball(1e200, 0, 0, 1e199));
    spheres.push_back(Ball(0, 0, 100, std::numeric_limits<double>::infinity()));
    ExpectSameHits(*Built(spheres), rays);
    spheres.push_back(Ball(std::nan(""), 0, 100, 5));
    ExpectSameHits(*Built(spheres), rays);

    // A negative minDistance accepts hits behind the origin.
    const auto behind = Built(spheres);
    behind->minDistance = -1000;
    ExpectSameHits(*behind, rays);
}

TEST(FastQuery, ANegativeMinDistanceAcceptsSpheresBehindTheOrigin) {
    // In scenes small and large (every block tested, the flat path, the
    // tree), rays that start among the spheres and point every way, so that
    // for each some spheres lie behind its origin.
    for (const uint32_t count : {60u, 6000u}) {
        SCOPED_TRACE("spheres " + std::to_string(count));
        const auto scene = Generated(count + 3, count);
        scene->minDistance = -1000;
        std::vector<Ray> rays = SampleRays(*scene, 14, 200);
        for (Ray& ray : rays) {
            ray.origin.Set(ray.direction.x * 60, ray.direction.y * 60, ray.direction.z * 60);
        }
        for (size_t i = 0; i < rays.size(); i += 2) {
            rays[i].direction.Set(-rays[i].direction.x, -rays[i].direction.y, -rays[i].direction.z);
        }
        ExpectSameHits(*scene, rays);
    }
}

// A stop requested before or during the hierarchy's build abandons it: no
// index.
TEST(FastQuery, StopAbandonsTheBuild) {
    struct Case {
        const char* name;
        unsigned threads;
        bool stopBefore;
    };
    const Case cases[] = {{"before, one thread", 1, true},
                          {"before, four threads", 4, true},
                          {"from a helper, four threads", 4, false}};
    const auto scene = Generated(5, 20000);
    const bool helpers = WorkerThreadsAvailable();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.stopBefore && !helpers) continue;
        StopFromWorker = c.stopBefore;
        SphereBvh bvh;
        EXPECT_FALSE(bvh.Build(*scene, c.threads, RequestStop, &StopFromWorker));
        EXPECT_TRUE(bvh.blocks.empty());
        EXPECT_TRUE(bvh.coneNodes.empty());
    }

    SCOPED_TRACE("a flag that stays false");
    const std::atomic<bool> never{false};
    SphereBvh plain;
    SphereBvh watched;
    ASSERT_TRUE(plain.Build(*scene, 4));
    ASSERT_TRUE(watched.Build(*scene, 4, nullptr, &never));
    ASSERT_EQ(plain.blocks.size(), watched.blocks.size());
    ASSERT_EQ(plain.coneNodes.size(), watched.coneNodes.size());
    EXPECT_EQ(std::memcmp(plain.blocks.data(), watched.blocks.data(),
                          plain.blocks.size() * sizeof(SphereBlock)),
              0);
    EXPECT_EQ(std::memcmp(plain.coneNodes.data(), watched.coneNodes.data(),
                          plain.coneNodes.size() * sizeof(ConeNode)),
              0);
    if (!helpers) GTEST_SKIP() << "all but the stop from a helper: no worker thread here";
}

}  // namespace
