// SPDX-License-Identifier: MIT
// The scene loop of every front end: scenes from the clock, none drawn twice
// within its second, holds, a fixed scene drawn once, a prompt end when
// stopped, several views a second, and the front end's control: a scene
// ended without ending the loop, the loop ended before a scene or while it
// waits, the threads asked for each scene.
#include "core/render/scene_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/model/scene.h"

namespace {

using namespace std::chrono_literals;

constexpr uint32_t Width = 6;
constexpr uint32_t Height = 4;

// Records the pixels of every frame drawn into it, from any thread; told of
// each row put, e.g. to end the scene there.
struct FramesSurface : DisplaySurface {
    std::mutex mutex;
    std::vector<std::vector<uint32_t>> frames;
    std::function<void()> onRow;

    bool QueryWindowRect(WindowRect& rect) override {
        rect = {0, 0, static_cast<int32_t>(Width), static_cast<int32_t>(Height)};
        const std::lock_guard lock(mutex);
        frames.emplace_back();
        return true;
    }
    DrawingContext AcquireContext() override { return this; }
    void PutScanline(DrawingContext, uint32_t, uint32_t width, const uint32_t* pixels) override {
        {
            const std::lock_guard lock(mutex);
            frames.back().insert(frames.back().end(), pixels, pixels + width);
        }
        if (onRow) onRow();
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
    FramesSurface surface;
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
    FramesSurface surface;
    StopSignal stop;
    std::thread thread;

    explicit LoopRun(const SceneLoopSettings& settings)
        : thread([this, settings] { RunSceneLoop(surface, settings, StopSignalControl(stop)); }) {}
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
SceneLoopSettings ClockedSettings(std::time_t start, uint32_t holdSeconds, SeedLog& log) {
    Now = start;
    SceneLoopSettings settings;
    settings.sphereCount = 2;
    settings.holdSeconds = holdSeconds;
    settings.clock = TestClock;
    settings.sceneStarting = log.Callback();
    return settings;
}

TEST(SceneLoop, EachSecondGivesOneSceneSeededWithIt) {
    Now = 1000;
    SceneLoopSettings settings;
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

TEST(SceneLoop, FixedSeedIsDrawnOnceAndKept) {
    Now = 5000;
    SceneLoopSettings settings;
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

TEST(SceneLoop, StopEndsTheWaitAtOnce) {
    for (const bool fixed : {false, true}) {
        SCOPED_TRACE(fixed ? "fixed seed" : "from the clock");
        Now = 9000;
        SceneLoopSettings settings;
        settings.sphereCount = 1;
        settings.clock = TestClock;
        if (fixed) settings.seed = 1;
        FramesSurface surface;
        StopSignal stop;
        std::atomic<bool> returned{false};
        std::thread loop([&] {
            RunSceneLoop(surface, settings, StopSignalControl(stop));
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

TEST(SceneLoop, HoldCountsWholeSecondsFromTheFinish) {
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

TEST(SceneLoop, WithoutHoldASlowSceneIsFollowedAtOnce) {
    SeedLog log;
    log.sceneSeconds = 3;
    LoopRun run(ClockedSettings(3000, 0, log));

    ASSERT_TRUE(WaitFor([&] { return run.surface.FrameCount() >= 2; }));
    run.Finish();
    EXPECT_EQ(log.Seeds().at(0), 3000u);
    EXPECT_EQ(log.Seeds().at(1), 3003u);
}

TEST(SceneLoop, ClockSetBackEndsTheHold) {
    SeedLog log;
    LoopRun run(ClockedSettings(2000, 60, log));

    ASSERT_TRUE(run.WaitUntilWaitingAfter(1));
    Now = 1990;
    ASSERT_TRUE(WaitFor([&] { return run.surface.FrameCount() >= 2; }));
    run.Finish();
    EXPECT_EQ(log.Seeds().at(1), 1990u);
}

TEST(SceneLoop, FixedSeedIsAnnounced) {
    SeedLog log;
    SceneLoopSettings settings;
    settings.sphereCount = 1;
    settings.seed = 31;
    settings.sceneStarting = log.Callback();
    LoopRun run(settings);
    ASSERT_TRUE(WaitFor([&] { return run.surface.FrameCount() == 1; }));
    run.Finish();
    EXPECT_EQ(log.Seeds(), std::vector<uint32_t>{31});
}

TEST(SceneLoop, LoopSetupRunsOnTheLoopsThreadAndWorkerSetupOnTheWorkers) {
    static std::atomic<int> loopSetups{0};
    static std::atomic<int> workerSetups{0};
    static std::mutex threadMutex;
    static std::thread::id loopSetupThread;
    loopSetups = 0;
    workerSetups = 0;
    SceneLoopSettings settings;
    settings.sphereCount = 1;
    settings.seed = 2;
    settings.threadCount = 2;
    settings.loopSetup = [] {
        ++loopSetups;
        const std::lock_guard lock(threadMutex);
        loopSetupThread = std::this_thread::get_id();
    };
    settings.workerSetup = [] { ++workerSetups; };
    LoopRun run(settings);
    ASSERT_TRUE(WaitFor([&] { return run.surface.CompleteFrames() == 1; }));
    const std::thread::id loopThread = run.thread.get_id();
    run.Finish();
    EXPECT_EQ(loopSetups.load(), 1);
    const std::lock_guard lock(threadMutex);
    EXPECT_EQ(loopSetupThread, loopThread);
    EXPECT_GE(workerSetups.load(), 1);
}

// A control as the saver's: the scene's own stop flag, set when the display
// goes off and cleared by beginScene, and the loop's end, which beginScene
// and waitForNextSecond report; no waitForEnd, as the saver draws no fixed
// scene. Runs on the test's thread, clock pinned.
struct SceneControl {
    std::atomic<bool> sceneStop{false};
    int beginCalls = 0;
    int endAtBegin = 0;  // beginScene's call that ends the loop; 0: none
    // As when the display goes off between beginScene and the scene.
    bool stoppedAtBegin = false;
    int waitCalls = 0;
    int endAtWait = 0;  // waitForNextSecond's call that ends the loop; 0: none
    // Each wait moves the clock on by a second.
    bool clockRuns = false;

    SceneLoopControl Control() {
        SceneLoopControl control;
        control.sceneStop = &sceneStop;
        control.beginScene = [this] {
            ++beginCalls;
            if (beginCalls == endAtBegin) return false;
            sceneStop = stoppedAtBegin;
            return true;
        };
        control.waitForNextSecond = [this] {
            ++waitCalls;
            if (clockRuns) ++Now;
            return waitCalls == endAtWait;
        };
        return control;
    }
};

// Scenes of `sphereCount` spheres from the test's clock, set to `start`.
SceneLoopSettings PinnedSettings(std::time_t start, uint32_t sphereCount) {
    Now = start;
    SceneLoopSettings settings;
    settings.sphereCount = sphereCount;
    settings.clock = TestClock;
    return settings;
}

TEST(SceneLoop, EndedSceneDoesNotEndTheLoop) {
    const SceneLoopSettings settings = PinnedSettings(4000, 4);
    SceneControl scene;
    scene.endAtBegin = 3;
    scene.clockRuns = true;
    FramesSurface surface;
    // The first scene ends after its first row, as when the display goes off.
    surface.onRow = [&] {
        if (surface.FrameCount() == 1) scene.sceneStop = true;
    };
    RunSceneLoop(surface, settings, scene.Control());

    ASSERT_EQ(surface.frames.size(), 2u);
    const std::vector<uint32_t> first = FrameOf(4000, 4);
    EXPECT_EQ(surface.frames[0], std::vector<uint32_t>(first.begin(), first.begin() + Width));
    EXPECT_EQ(surface.frames[1], FrameOf(4001, 4));
    EXPECT_EQ(scene.beginCalls, 3);
}

TEST(SceneLoop, SceneStoppedBeforeItBeginsDrawsNoRow) {
    const SceneLoopSettings settings = PinnedSettings(4500, 1000);
    SceneControl scene;
    scene.endAtBegin = 2;
    scene.stoppedAtBegin = true;
    scene.clockRuns = true;
    FramesSurface surface;
    RunSceneLoop(surface, settings, scene.Control());
    ASSERT_EQ(surface.frames.size(), 1u);
    EXPECT_TRUE(surface.frames[0].empty());
}

// The control ends the loop the moment it says so, before a scene or in the
// saver's wait for the next second: no further scene, no further wait; and
// with no wait for the end the loop leaves after a fixed seed's scene.
TEST(SceneLoop, ControlEndsTheLoopAtOnce) {
    struct Case {
        std::string name;
        bool fixed;
        int endAtBegin;
        int endAtWait;
        size_t frames;
        int waits;
    };
    const Case cases[] = {
        {"before the first scene, from the clock", false, 1, 0, 0, 0},
        {"before the fixed seed's scene", true, 1, 0, 0, 0},
        {"in the third wait of the first scene", false, 0, 3, 1, 3},
        {"after the fixed seed's scene, with no wait for the end", true, 0, 0, 1, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        SceneLoopSettings settings = PinnedSettings(6000, 1);
        if (test.fixed) settings.seed = 5;
        SceneControl scene;
        scene.endAtBegin = test.endAtBegin;
        scene.endAtWait = test.endAtWait;
        FramesSurface surface;
        RunSceneLoop(surface, settings, scene.Control());
        EXPECT_EQ(surface.FrameCount(), test.frames);
        EXPECT_EQ(scene.beginCalls, 1);
        EXPECT_EQ(scene.waitCalls, test.waits);
    }
}

// Two views a second, each its own scene: the first seeded with the second,
// the other with the second plus its offset, drawn in the views' order.
TEST(SceneLoop, ViewsGetScenesOfTheirOwnSeedInTheirOrder) {
    for (const bool fixed : {false, true}) {
        SCOPED_TRACE(fixed ? "fixed seed" : "from the clock");
        SceneLoopSettings settings = PinnedSettings(7000, 3);
        if (fixed) settings.seed = 40;
        SeedLog log;
        settings.sceneStarting = log.Callback();
        SceneControl scene;
        scene.endAtBegin = 3;
        scene.clockRuns = true;
        FramesSurface first;
        FramesSurface second;
        const SceneView views[] = {{&first, 0}, {&second, 0xFFFFFFFF}};
        RunSceneLoop(views, settings, scene.Control());
        if (fixed) {
            EXPECT_EQ(log.Seeds(), (std::vector<uint32_t>{40, 39}));
            ASSERT_EQ(second.frames.size(), 1u);
            EXPECT_EQ(second.frames[0], FrameOf(39, 3));
            continue;
        }
        EXPECT_EQ(log.Seeds(), (std::vector<uint32_t>{7000, 6999, 7001, 7000}));
        ASSERT_EQ(first.frames.size(), 2u);
        ASSERT_EQ(second.frames.size(), 2u);
        EXPECT_EQ(first.frames[1], FrameOf(7001, 3));
        EXPECT_EQ(second.frames[1], FrameOf(7000, 3));
    }
}

TEST(SceneLoop, StoppedViewLeavesTheViewsAfterItAlone) {
    const SceneLoopSettings settings = PinnedSettings(7500, 2);
    SceneControl scene;
    scene.endAtBegin = 2;
    scene.clockRuns = true;
    FramesSurface first;
    FramesSurface second;
    first.onRow = [&] { scene.sceneStop = true; };
    const SceneView views[] = {{&first, 0}, {&second, 1}};
    RunSceneLoop(views, settings, scene.Control());
    EXPECT_EQ(first.frames.size(), 1u);
    EXPECT_EQ(second.FrameCount(), 0u);
}

TEST(SceneLoop, ThreadsAreAskedForEachScene) {
    static std::atomic<int> workerSetups{0};
    workerSetups = 0;
    SceneLoopSettings settings = PinnedSettings(8000, 50);
    settings.threadCount = 4;
    settings.workerSetup = [] { ++workerSetups; };
    SceneControl scene;
    scene.endAtBegin = 3;
    scene.clockRuns = true;
    SceneLoopControl control = scene.Control();
    int asked = 0;
    control.threadCount = [&asked] {
        ++asked;
        return 1u;
    };
    FramesSurface first;
    FramesSurface second;
    const SceneView views[] = {{&first, 0}, {&second, 9}};
    RunSceneLoop(views, settings, control);
    EXPECT_EQ(asked, 4);
    // One thread a scene, as asked, not the settings' four.
    EXPECT_EQ(workerSetups.load(), asked);
    EXPECT_EQ(first.CompleteFrames(), 2u);
}

}  // namespace
