// The Linux render loop: scenes from the clock, none drawn twice within its
// second, a fixed scene drawn once, and a prompt end when stopped.
#include "linux/render_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "core/model/scene.h"

namespace {

using namespace std::chrono_literals;

constexpr uint32_t Width = 6;
constexpr uint32_t Height = 4;

// Records the pixels of every frame drawn into it.
struct RecordingSurface : DisplaySurface {
    std::mutex mutex;
    std::vector<std::vector<uint32_t>> frames;

    bool QueryWindowRect(WindowRect& rect) override {
        rect = {0, 0, static_cast<int32_t>(Width), static_cast<int32_t>(Height)};
        const std::lock_guard lock(mutex);
        frames.emplace_back();
        return true;
    }
    DrawingContext AcquireContext() override { return this; }
    void PutScanline(DrawingContext, uint32_t, uint32_t width, const uint32_t* pixels) override {
        const std::lock_guard lock(mutex);
        frames.back().insert(frames.back().end(), pixels, pixels + width);
    }
    void PutText(DrawingContext, int32_t, int32_t, const char*, int) override {}
    void ReleaseContext(DrawingContext) override {}

    size_t FrameCount() {
        const std::lock_guard lock(mutex);
        return frames.size();
    }
    size_t CompleteFrames() {
        const std::lock_guard lock(mutex);
        size_t complete = 0;
        for (const auto& frame : frames)
            if (frame.size() == Width * Height) ++complete;
        return complete;
    }
};

std::vector<uint32_t> FrameOf(uint32_t seed, uint32_t sphereCount) {
    RecordingSurface surface;
    Scene scene;
    scene.sphereCount = sphereCount;
    scene.Generate(seed);
    scene.Render(surface);
    return surface.frames.at(0);
}

bool WaitFor(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// The loop's clock, set by the test, and how often the loop read it.
std::atomic<std::time_t> Now{1000};
std::atomic<int> ClockReads{0};
std::time_t TestClock() {
    ++ClockReads;
    return Now.load();
}

struct LoopRun {
    RecordingSurface surface;
    StopSignal stop;
    std::thread thread;

    explicit LoopRun(const RenderLoopSettings& settings)
        : thread([this, settings] { RunRenderLoop(surface, settings, stop); }) {}
    ~LoopRun() { Finish(); }
    void Finish() {
        stop.Request();
        if (thread.joinable()) thread.join();
    }
    // Once `frames` frames are complete and the loop has read the clock
    // twice since, it has noted when the last one finished and is waiting.
    bool WaitUntilWaitingAfter(size_t frames) {
        if (!WaitFor([&] { return surface.CompleteFrames() == frames; })) return false;
        const int reads = ClockReads.load();
        return WaitFor([&] { return ClockReads.load() >= reads + 2; });
    }
};

// The seeds the loop announced, in order; optionally the clock jumps ahead
// when a scene starts, as if each took that long to draw.
struct SeedLog {
    std::mutex mutex;
    std::vector<uint32_t> seeds;
    std::time_t sceneSeconds = 0;

    std::function<void(uint32_t)> Callback() {
        return [this](uint32_t seed) {
            const std::lock_guard lock(mutex);
            seeds.push_back(seed);
            if (sceneSeconds > 0) Now = static_cast<std::time_t>(seed) + sceneSeconds;
        };
    }
    std::vector<uint32_t> Seeds() {
        const std::lock_guard lock(mutex);
        return seeds;
    }
};

// Scenes of two spheres from the test's clock, starting at `start`, each
// announced to `log`.
RenderLoopSettings ClockedSettings(std::time_t start, uint32_t holdSeconds, SeedLog& log) {
    Now = start;
    RenderLoopSettings settings;
    settings.sphereCount = 2;
    settings.holdSeconds = holdSeconds;
    settings.clock = TestClock;
    settings.sceneStarting = log.Callback();
    return settings;
}

TEST(RenderLoop, EachSecondGivesOneSceneSeededWithIt) {
    Now = 1000;
    RenderLoopSettings settings;
    settings.sphereCount = 5;
    settings.clock = TestClock;
    LoopRun run(settings);

    ASSERT_TRUE(WaitFor([&] { return run.surface.FrameCount() == 1; }));
    // The clock stands still: the same scene is not drawn again.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(run.surface.FrameCount(), 1u);

    Now = 1001;
    ASSERT_TRUE(WaitFor([&] { return run.surface.CompleteFrames() >= 2; }));
    run.Finish();
    EXPECT_EQ(run.surface.frames.at(0), FrameOf(1000, 5));
    EXPECT_EQ(run.surface.frames.at(1), FrameOf(1001, 5));
}

TEST(RenderLoop, FixedSeedIsDrawnOnceAndKept) {
    Now = 5000;
    RenderLoopSettings settings;
    settings.sphereCount = 3;
    settings.seed = 77;
    settings.clock = TestClock;
    LoopRun run(settings);

    ASSERT_TRUE(WaitFor([&] { return run.surface.CompleteFrames() == 1; }));
    Now = 5001;
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(run.surface.FrameCount(), 1u);
    run.Finish();
    EXPECT_EQ(run.surface.frames.at(0), FrameOf(77, 3));
}

TEST(RenderLoop, StopEndsTheWaitAtOnce) {
    for (const bool fixed : {false, true}) {
        SCOPED_TRACE(fixed ? "fixed seed" : "from the clock");
        Now = 9000;
        RenderLoopSettings settings;
        settings.sphereCount = 1;
        settings.clock = TestClock;
        if (fixed) settings.seed = 1;
        RecordingSurface surface;
        StopSignal stop;
        std::atomic<bool> returned{false};
        std::thread loop([&] {
            RunRenderLoop(surface, settings, stop);
            returned = true;
        });
        ASSERT_TRUE(WaitFor([&] { return surface.FrameCount() == 1; }));
        const auto asked = std::chrono::steady_clock::now();
        stop.Request();
        loop.join();
        EXPECT_TRUE(returned);
        EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);
    }
}

TEST(RenderLoop, HoldCountsWholeSecondsFromTheFinish) {
    SeedLog log;
    log.sceneSeconds = 5;  // seeded at 1000, finished at 1005
    LoopRun run(ClockedSettings(1000, 2, log));

    ASSERT_TRUE(run.WaitUntilWaitingAfter(1));
    // 1007 may be less than two seconds after a finish late in 1005.
    Now = 1007;
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(run.surface.FrameCount(), 1u);

    Now = 1008;
    ASSERT_TRUE(WaitFor([&] { return run.surface.FrameCount() >= 2; }));
    run.Finish();
    EXPECT_EQ(log.Seeds().at(0), 1000u);
    EXPECT_EQ(log.Seeds().at(1), 1008u);
    EXPECT_EQ(run.surface.frames.at(0), FrameOf(1000, 2));
}

TEST(RenderLoop, WithoutHoldASlowSceneIsFollowedAtOnce) {
    SeedLog log;
    log.sceneSeconds = 3;
    LoopRun run(ClockedSettings(3000, 0, log));

    ASSERT_TRUE(WaitFor([&] { return run.surface.FrameCount() >= 2; }));
    run.Finish();
    EXPECT_EQ(log.Seeds().at(0), 3000u);
    EXPECT_EQ(log.Seeds().at(1), 3003u);
}

TEST(RenderLoop, ClockSetBackEndsTheHold) {
    SeedLog log;
    LoopRun run(ClockedSettings(2000, 60, log));

    ASSERT_TRUE(run.WaitUntilWaitingAfter(1));
    Now = 1990;
    ASSERT_TRUE(WaitFor([&] { return run.surface.FrameCount() >= 2; }));
    run.Finish();
    EXPECT_EQ(log.Seeds().at(1), 1990u);
}

TEST(RenderLoop, FixedSeedIsAnnounced) {
    SeedLog log;
    RenderLoopSettings settings;
    settings.sphereCount = 1;
    settings.seed = 31;
    settings.sceneStarting = log.Callback();
    LoopRun run(settings);
    ASSERT_TRUE(WaitFor([&] { return run.surface.FrameCount() == 1; }));
    run.Finish();
    EXPECT_EQ(log.Seeds(), std::vector<uint32_t>{31});
}

TEST(RenderLoop, WorkerSetupRunsOnTheLoopsThread) {
    static std::atomic<int> setups{0};
    setups = 0;
    RenderLoopSettings settings;
    settings.sphereCount = 1;
    settings.seed = 2;
    settings.workerSetup = [] { ++setups; };
    LoopRun run(settings);
    ASSERT_TRUE(WaitFor([&] { return run.surface.FrameCount() == 1; }));
    EXPECT_GE(setups.load(), 1);
}

}  // namespace
