// SPDX-License-Identifier: MIT
// Whole frames of the fast path against the straightforward one, bit for
// bit: pixels, banner texts and ray counts over seeds, sphere counts, window
// sizes and thread counts, and in hand-built scenes (facing mirrors, values
// beyond the culling bounds, spheres grazing a row of rays); and the frame's
// options on the fast path: stopping, worker setup, more threads than rows.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/accel/sphere_bvh.h"
#include "core/model/camera.h"
#include "core/model/scene.h"
#include "core/model/trace_ray.h"
#include "core/render/render_options.h"
#include "tests/core/accel/scene_fixtures.h"
#include "tests/core/render/recording_surface.h"

namespace {

struct Frame {
    std::vector<SurfaceCall> calls;
    uint32_t raysFired = 0;
    std::vector<uint32_t> lastRow;
};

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

// A stop requested during the hierarchy's build abandons it, and the frame
// goes on to draw no row.
TEST_F(FrameOptions, StopDuringTheBuildDrawsNoRow) {
    if (!WorkerThreadsAvailable()) GTEST_SKIP() << "no worker thread here to request the stop";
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

}  // namespace
