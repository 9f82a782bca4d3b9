// The Linux render loop: scenes from the clock, none drawn twice within its
// second, a fixed scene drawn once, and a prompt end when stopped.
#include "linux/render_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "core/scene.h"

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

// The loop's clock, set by the test.
std::atomic<std::time_t> Now{1000};
std::time_t TestClock() { return Now.load(); }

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
};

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
