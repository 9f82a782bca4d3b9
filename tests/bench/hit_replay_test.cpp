// SPDX-License-Identifier: MIT
// The kernel probes a frame can be handed (RenderOptions::kernels): a frame
// traced with its nearest hits recorded, replayed from the recording, or
// with its kernels timed is the plain fast frame bit for bit (pixels,
// banners, ray count), and a replay that does not fit its frame says so.
#include "bench/probes/hit_replay.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/probes/timed_kernels.h"
#include "core/render/render_options.h"
#include "tests/core/accel/scene_fixtures.h"
#include "tests/core/render/recording_surface.h"

namespace {

struct FrameCase {
    const char* name;
    uint32_t seed;
    uint32_t spheres;
    int32_t width;
    int32_t height;
};

struct Shown {
    std::vector<uint32_t> pixels;
    std::vector<std::string> banners;
    uint32_t rays = 0;
};

Shown RenderShown(const FrameCase& c, const Kernels* kernels, int32_t width) {
    auto scene = Generated(c.seed, c.spheres);
    RecordingSurface surface(WindowRect{0, 0, width, c.height});
    RenderOptions options;
    options.threadCount = 1;
    options.kernels = kernels;
    scene->Render(surface, options);
    Shown shown{surface.Pixels(), {}, scene->raysFired};
    for (const SurfaceCall& call : surface.calls) {
        if (call.kind == SurfaceCall::Kind::PutText) shown.banners.push_back(call.text);
    }
    return shown;
}

Shown RenderShown(const FrameCase& c, const Kernels* kernels = nullptr) {
    return RenderShown(c, kernels, c.width);
}

void ExpectSame(const Shown& expected, const Shown& actual) {
    EXPECT_EQ(expected.rays, actual.rays);
    EXPECT_EQ(expected.banners, actual.banners);
    EXPECT_TRUE(expected.pixels == actual.pixels) << "pixels differ";
}

const std::vector<FrameCase> Cases = {
    {"no spheres", 1234, 0, 48, 32},       {"60 spheres", 1234, 60, 160, 90},
    {"600 spheres", 7, 600, 120, 80},      {"6000 spheres", 1234, 6000, 64, 48},
    {"wider than a span", 99, 60, 300, 4},
};

TEST(HitReplayTest, RecordedReplayedAndTimedFramesAreThePlainFrame) {
    for (const FrameCase& c : Cases) {
        SCOPED_TRACE(c.name);
        const Shown plain = RenderShown(c);
        HitRecording recording;
        {
            HitRecorder recorder(recording);
            ExpectSame(plain, RenderShown(c, &recorder.kernels));
        }
        // Every ray of the frame went through the query once.
        EXPECT_EQ(std::accumulate(recording.rays.begin(), recording.rays.end(), uint64_t{0}),
                  plain.rays);
        EXPECT_EQ(recording.hits.size(), plain.rays);
        {
            HitReplayer replayer(recording);
            ExpectSame(plain, RenderShown(c, &replayer.kernels));
            EXPECT_TRUE(replayer.Exact());
        }
        KernelTimer timer;
        ExpectSame(plain, RenderShown(c, &timer.kernels));
        EXPECT_EQ(timer.times.queryCalls, recording.rays.size());
        if (c.spheres > 0) {
            EXPECT_GT(timer.times.shadeCalls, 0u);
            EXPECT_GT(timer.times.queryTicks, 0u);
        }
    }
}

TEST(HitReplayTest, ReplayOfAnotherFrameIsInexact) {
    const FrameCase c = Cases[1];
    HitRecording narrower;
    {
        HitRecorder recorder(narrower);
        RenderShown(c, &recorder.kernels, c.width / 2);
    }
    HitRecording none;
    HitRecording wider;
    {
        HitRecorder recorder(wider);
        RenderShown(c, &recorder.kernels, c.width * 2);
    }
    const Shown plain = RenderShown(c);
    for (const HitRecording* recording : {&none, &narrower, &wider}) {
        HitReplayer replayer(*recording);
        const Shown replayed = RenderShown(c, &replayer.kernels);
        EXPECT_FALSE(replayer.Exact());
        // Without a recording every query is the real one.
        if (recording == &none) ExpectSame(plain, replayed);
    }
}

TEST(HitReplayTest, OneProbeOfAKindAtATime) {
    HitRecording recording;
    {
        HitRecorder recorder(recording);
        EXPECT_THROW(HitReplayer{recording}, std::logic_error);
        EXPECT_THROW(HitRecorder{recording}, std::logic_error);
    }
    HitReplayer replayer(recording);
    EXPECT_THROW(HitRecorder{recording}, std::logic_error);
    KernelTimer timer;
    EXPECT_THROW(KernelTimer{}, std::logic_error);
}

}  // namespace
