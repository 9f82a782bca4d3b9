// The fast path against the straightforward one, bit for bit: whole frames
// (pixels, banner texts, ray counts) over seeds, sphere counts, window sizes
// and thread counts; single queries of every kernel over random rays; and
// hand-built scenes where a careless shortcut would pick another sphere or
// another distance: overlapping and nested spheres, rays that graze a sphere,
// equal distances, rays that start on a surface, the excluded sphere,
// values too large for the culling bounds, and two facing mirrors.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/model/camera.h"
#include "core/model/nearest_hit.h"
#include "core/model/random.h"
#include "core/model/scene.h"
#include "core/accel/sphere_bvh.h"
#include "core/model/trace_ray.h"
#include "core/accel/wavefront.h"
#include "tests/core/render/recording_surface.h"

namespace {

struct Frame {
    std::vector<SurfaceCall> calls;
    uint32_t raysFired = 0;
    std::vector<uint32_t> lastRow;
};

std::unique_ptr<Scene> Generated(uint32_t seed, uint32_t spheres) {
    auto scene = std::make_unique<Scene>();
    scene->sphereCount = spheres;
    scene->Generate(seed);
    return scene;
}

Frame RenderFrame(Scene& scene, int32_t width, int32_t height, unsigned threads,
                  bool straightforward) {
    RecordingSurface surface(WindowRect{0, 0, width, height});
    RenderOptions options;
    options.threadCount = threads;
    options.straightforward = straightforward;
    scene.Render(surface, options);
    for (const SurfaceCall& call : surface.calls) {
        EXPECT_EQ(call.thread, std::this_thread::get_id()) << "display call off the caller";
    }
    Frame frame{surface.calls, scene.raysFired, {}};
    if (scene.rowPixels)
        frame.lastRow.assign(scene.rowPixels.get(), scene.rowPixels.get() + scene.width);
    return frame;
}

void ExpectSameFrame(const Frame& expected, const Frame& actual) {
    EXPECT_EQ(expected.raysFired, actual.raysFired);
    EXPECT_EQ(expected.lastRow, actual.lastRow);
    ASSERT_EQ(expected.calls.size(), actual.calls.size());
    for (size_t i = 0; i < expected.calls.size(); ++i) {
        const SurfaceCall& e = expected.calls[i];
        const SurfaceCall& a = actual.calls[i];
        ASSERT_EQ(e.kind, a.kind) << "call " << i;
        EXPECT_EQ(e.row, a.row) << "call " << i;
        EXPECT_EQ(e.text, a.text) << "call " << i;
        EXPECT_EQ(e.x, a.x) << "call " << i;
        EXPECT_EQ(e.y, a.y) << "call " << i;
        if (e.pixels != a.pixels) {
            ADD_FAILURE() << "pixels of row " << e.row << " differ";
            return;
        }
    }
}

// Reference: the straightforward path on one thread.
void ExpectFastFrameMatches(uint32_t seed, uint32_t spheres, int32_t width, int32_t height,
                            const std::vector<unsigned>& threadCounts) {
    const Frame expected = RenderFrame(*Generated(seed, spheres), width, height, 1, true);
    for (unsigned threads : threadCounts) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        ExpectSameFrame(expected,
                        RenderFrame(*Generated(seed, spheres), width, height, threads, false));
    }
    SCOPED_TRACE("straightforward on 3 threads");
    ExpectSameFrame(expected, RenderFrame(*Generated(seed, spheres), width, height, 3, true));
}

TEST(FastFrame, MatchesStraightforwardOverCountsSizesAndThreads) {
    struct Case {
        const char* name;
        uint32_t spheres;
        int32_t width;
        int32_t height;
    };
    const Case cases[] = {
        {"no spheres", 0, 23, 17},         {"one sphere", 1, 40, 30},
        {"two spheres", 2, 40, 30},        {"60 spheres, 1x1", 60, 1, 1},
        {"60 spheres, odd", 60, 37, 29},   {"60 spheres, wide", 60, 160, 3},
        {"60 spheres, tall", 60, 3, 120},  {"600 spheres", 600, 48, 36},
        {"6000 spheres", 6000, 24, 18},    {"zero width", 60, 0, 5},
        {"100 spheres, odd", 100, 45, 31}, {"12000 spheres", 12000, 12, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectFastFrameMatches(1234, c.spheres, c.width, c.height, {1, 2, 3, 0});
    }
}

TEST(FastFrame, MatchesStraightforwardOverSeeds) {
    for (uint32_t seed = 1; seed <= 24; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const uint32_t spheres = seed % 3 == 0 ? 200 : 60;
        ExpectFastFrameMatches(seed * 7919u, spheres, 32, 24, {seed % 2 == 0 ? 2u : 0u});
    }
}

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
// and point nearly the same way (a few ulps off, to a few degrees and a few
// units off), so that the packet's cone is narrow and culls.
std::vector<Ray> PacketAround(const Ray& ray, uint32_t seed) {
    RandomGenerator random(seed);
    auto unit = [&] { return static_cast<double>(random.Next()) / 16383.5 - 1.0; };
    std::vector<Ray> packet{ray};
    const double spreads[] = {0.0, 1e-15, 1e-9, 1e-3, 0.02, 0.1};
    const double spread = spreads[seed % 6];
    while (packet.size() < MaxPacketRays) {
        Vector direction = ray.direction + Vector(unit(), unit(), unit()) * spread;
        direction.Normalize();
        const Vector origin = ray.origin + Vector(unit(), unit(), unit()) * (spread * 20);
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
        // of 1 to 16, and each with a packet of rays close to it.
        for (size_t first = 0, size = 1; first < rays.size();
             first += size, size = size % MaxPacketRays + 1) {
            const size_t end = std::min(rays.size(), first + size);
            ExpectSamePacketHits(scene, bvh, {&rays[first], &rays[first] + (end - first)}, first);
            if (::testing::Test::HasFatalFailure()) return;
        }
        for (size_t i = 0; i < rays.size(); ++i) {
            ExpectSamePacketHits(scene, bvh, PacketAround(rays[i], static_cast<uint32_t>(i)), i);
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

// A scene of the given spheres, with the constants of a generated one.
std::unique_ptr<Scene> Built(const std::vector<Sphere>& spheres) {
    auto scene = Generated(1, 0);
    scene->sphereCount = static_cast<uint32_t>(spheres.size());
    scene->spheres = std::make_unique<Sphere[]>(spheres.size());
    for (size_t i = 0; i < spheres.size(); ++i) scene->spheres[i] = spheres[i];
    return scene;
}

Sphere Ball(double x, double y, double z, double radius) {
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
void AddFiller(std::vector<Sphere>& spheres, uint32_t seed, int count) {
    RandomGenerator random(seed);
    for (int i = 0; i < count; ++i) {
        spheres.push_back(Ball(static_cast<double>(random.Next() % 200) - 100,
                               static_cast<double>(random.Next() % 200) - 100,
                               static_cast<double>(random.Next() % 200) + 150,
                               static_cast<double>(random.Next() % 10 + 1)));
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

// The whole recursion, colour and ray count, with either query.
void ExpectSameTrace(const Scene& scene, const Vector& origin, const Vector& direction) {
    SphereBvh bvh;
    ASSERT_TRUE(bvh.Build(scene));
    uint32_t expectedRays = 0;
    uint32_t actualRays = 0;
    const Vector expected = TraceRay(scene, nullptr, origin, direction, nullptr, expectedRays);
    const Vector actual = TraceRay(scene, &bvh, origin, direction, nullptr, actualRays);
    EXPECT_EQ(expectedRays, actualRays);
    EXPECT_EQ(std::memcmp(&expected, &actual, sizeof(Vector)), 0);
    EXPECT_EQ(TraceDepth, 0u);
}

TEST(FastTrace, FacingMirrorsReachTheDepthLimit) {
    // A ray along the axis between two spheres bounces until 100 calls.
    std::vector<Sphere> spheres = {Ball(0, 0, 40, 10), Ball(0, 0, 100, 10)};
    AddFiller(spheres, 13, 100);
    const auto scene = Built(spheres);
    scene->lights[0].position.Set(0, 30, 70);
    uint32_t rays = 0;
    TraceRay(*scene, nullptr, Vector(0, 0, 70), Vector(0, 0, 1), nullptr, rays);
    EXPECT_EQ(rays, 100u);
    ExpectSameTrace(*scene, Vector(0, 0, 70), Vector(0, 0, 1));
    Vector slight(1e-7, 0, 1);
    slight.Normalize();
    ExpectSameTrace(*scene, Vector(0, 0, 70), slight);
    const Frame expected = RenderFrame(*Built(spheres), 31, 23, 1, true);
    ExpectSameFrame(expected, RenderFrame(*Built(spheres), 31, 23, 3, false));
}

TEST(FastTrace, HandBuiltFramesMatch) {
    std::vector<Sphere> spheres;
    AddFiller(spheres, 15, 100);
    spheres.push_back(Ball(0, 0, 50, 10));
    spheres.push_back(Ball(0, 0, 50, 10));   // a copy
    spheres.push_back(Ball(5, 5, 55, 8));    // overlapping
    spheres.push_back(Ball(0, 0, 50, 4));    // nested
    spheres.push_back(Ball(20, 0, 50, 10));  // touching the first
    const Frame expected = RenderFrame(*Built(spheres), 41, 33, 1, true);
    ExpectSameFrame(expected, RenderFrame(*Built(spheres), 41, 33, 0, false));
}

TEST(FastTrace, FramesWithValuesBeyondTheBoundsMatch) {
    for (const Sphere& odd : {Ball(1e200, 0, 0, 1e199), Ball(std::nan(""), 0, 80, 5),
                              Ball(0, 0, 100, std::numeric_limits<double>::infinity())}) {
        std::vector<Sphere> spheres = {Ball(0, 0, 60, 10), odd, Ball(5, 5, 40, 3)};
        SCOPED_TRACE("center x " + std::to_string(odd.center.x));
        const Frame expected = RenderFrame(*Built(spheres), 17, 11, 1, true);
        ExpectSameFrame(expected, RenderFrame(*Built(spheres), 17, 11, 2, false));
    }
}

TEST(FastTrace, SpheresGrazingTheRowOfRaysMatch) {
    // Spheres that reach just across the plane of the rays of row 7 from
    // either side, by a hundredth down to a ten-millionth, each centred on
    // the ray of one pixel of that row: the flat cones of the row's packets
    // graze them.
    constexpr uint32_t width = 41;
    constexpr uint32_t height = 31;
    const double t = ViewPlaneHalfWidth(90.0);
    const double vertical = PrimaryDirection(0, 7, width, height, t).y;
    const double length = std::sqrt(1 + vertical * vertical);
    const Vector normal(0.0, 1 / length, -vertical / length);
    std::vector<Sphere> spheres;
    uint32_t column = 4;
    for (const double overlap : {1e-2, 1e-4, 1e-7}) {
        for (const double side : {1.0, -1.0}) {
            const double radius = 3;
            const Vector onRay = PrimaryDirection(column, 7, width, height, t) * 60.0;
            const Vector center = onRay + normal * (side * (radius - overlap));
            spheres.push_back(Ball(center.x, center.y, center.z, radius));
            column += 6;
        }
    }
    const Frame expected = RenderFrame(*Built(spheres), width, height, 1, true);
    ExpectSameFrame(expected, RenderFrame(*Built(spheres), width, height, 2, false));
}

class FrameOptions : public testing::Test {
  protected:
    std::unique_ptr<Scene> scene = Generated(77, 60);
    RecordingSurface surface{WindowRect{0, 0, 20, 40}};
    RenderOptions options;

    int Rows() const {
        int rows = 0;
        for (const SurfaceCall& call : surface.calls)
            rows += call.kind == SurfaceCall::Kind::PutScanline;
        return rows;
    }
};

TEST_F(FrameOptions, StopEndsTheFrameBeforeTheNextRow) {
    for (unsigned threads : {1u, 3u, 0u}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        std::atomic<bool> stop{false};
        surface.calls.clear();
        surface.onCall = [&](const SurfaceCall& call) {
            if (call.kind == SurfaceCall::Kind::PutScanline && call.row == 4) stop = true;
        };
        options.threadCount = threads;
        options.stop = &stop;
        scene = Generated(77, 60);
        scene->Render(surface, options);
        EXPECT_EQ(Rows(), 5);
        EXPECT_EQ(surface.calls.back().kind, SurfaceCall::Kind::ReleaseContext);
    }
}

std::mutex SetupMutex;
std::set<std::thread::id> SetupThreads;
void RecordSetup() {
    const std::lock_guard lock(SetupMutex);
    SetupThreads.insert(std::this_thread::get_id());
}

TEST_F(FrameOptions, MoreThreadsThanRowsMeansOneWorkerPerRow) {
    SetupThreads.clear();
    options.threadCount = 100000;
    options.workerSetup = RecordSetup;
    scene->Render(surface, options);
    EXPECT_LE(SetupThreads.size(), 40u);
    EXPECT_EQ(Rows(), 40);
    const Frame expected = RenderFrame(*Generated(77, 60), 20, 40, 1, true);
    EXPECT_EQ(expected.calls.size(), surface.calls.size());
}

TEST_F(FrameOptions, WorkerSetupRunsOnEveryWorkerAndNotTheCaller) {
    SetupThreads.clear();
    options.threadCount = 3;
    options.workerSetup = RecordSetup;
    scene->Render(surface, options);
    EXPECT_EQ(SetupThreads.size(), 3u);
    EXPECT_EQ(SetupThreads.count(std::this_thread::get_id()), 0u);
    EXPECT_EQ(Rows(), 40);
}

// A stop requested before or during the hierarchy's build abandons it: no
// index, and the frame goes on to draw no row. A helper of the build turns
// the flag on, so the stop lands inside the build wherever the threads are.
std::atomic<bool> StopFromWorker{false};
void RequestStop() { StopFromWorker = true; }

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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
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
}

TEST_F(FrameOptions, StopDuringTheBuildDrawsNoRow) {
    StopFromWorker = false;
    scene = Generated(77, 20000);
    options.threadCount = 4;
    options.stop = &StopFromWorker;
    options.workerSetup = RequestStop;
    scene->Render(surface, options);
    EXPECT_EQ(Rows(), 0);
    EXPECT_EQ(scene->raysFired, 0u);
    // The window rectangle, the context, the first banner and the release.
    ASSERT_EQ(surface.calls.size(), 4u);
    EXPECT_EQ(surface.calls.back().kind, SurfaceCall::Kind::ReleaseContext);
}

// The wavefront row driver with each shading kernel against Scene::Trace,
// pixel by pixel: every colour to the bit and each row's ray count. "best"
// is the AVX2 kernel where the processor has it.
std::vector<std::pair<const char*, ShadeKernel>> ShadeKernels() {
    std::vector<std::pair<const char*, ShadeKernel>> kernels = {{"best", BestShadeKernel()},
                                                                {"portable", ShadePortable}};
#if defined(__SSE2__) || defined(_M_X64)
    kernels.push_back({"sse2", ShadeSse2});
#endif
#if defined(__wasm_simd128__)
    kernels.push_back({"wasm-simd", ShadeWasmSimd});
#endif
    return kernels;
}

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
