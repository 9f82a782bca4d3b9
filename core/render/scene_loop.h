// SPDX-License-Identifier: MIT
// The saver's loop, shared by every front end that shows scene after scene:
// each scene seeded with the calendar time in seconds, generated, rendered
// into a display surface and destroyed, until the front end ends it. How the
// loop is stopped and how it sleeps belong to the front end (events on
// Windows, a StopSignal on Linux), which hands them over as a
// SceneLoopControl; the loop runs on a thread of the front end's making.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>

#include "core/model/limits.h"
#include "core/render/display_surface.h"
#include "core/util/stop_signal.h"

struct SceneLoopSettings {
    uint32_t sphereCount = DefaultSphereCount;
    // A fixed scene, drawn once and then kept until the loop is ended.
    std::optional<uint32_t> seed;
    // Threads a scene traces on; 0: one per processor the process may run on.
    unsigned threadCount = 0;
    // Whole seconds a finished scene stays at least before the next starts.
    uint32_t holdSeconds = 0;
    // Told each scene's seed before the scene is drawn, e.g. to name it in
    // the window's title.
    std::function<void(uint32_t seed)> sceneStarting;
    // Run first on the loop's own thread, which generates the scenes and
    // traces rows where no worker can be had.
    void (*loopSetup)() = nullptr;
    // Run on each worker thread that traces, e.g. to lower its priority.
    void (*workerSetup)() = nullptr;
    // The calendar time in seconds; replaceable so tests can pin it.
    std::time_t (*clock)() = [] { return std::time(nullptr); };
};

// The front end's side of the loop. Every function runs on the loop's thread.
struct SceneLoopControl {
    // The core's stop flag for the scene under way, polled while its spheres
    // are generated and before every row: once it is set the scene ends
    // early (without spheres, without further rows). Ending a scene does not
    // end the loop.
    const std::atomic<bool>* sceneStop = nullptr;
    // Before each scene; false ends the loop. It may sleep (the saver does
    // while the display is off) and may clear sceneStop for the new scene.
    std::function<bool()> beginScene;
    // Sleeps until the clock's next second may have begun (less is fine: the
    // loop reads the clock again and calls it once more); true, at once,
    // when the loop is to end.
    std::function<bool()> waitForNextSecond;
    // After a fixed seed's scene: sleeps until the loop is to end. Without
    // it (a front end that draws no fixed scene) the loop returns at once.
    std::function<void()> waitForEnd;
};

// Each scene is seeded with the time in seconds. A scene finished within the
// second it was seeded in is not drawn again: the loop waits, stoppably, for
// the next second, so no two consecutive frames are the same picture. With a
// hold of S seconds it waits until the clock has passed the second the scene
// finished in by more than S: at least S seconds, less than S + 1.
// Returns once the control ends the loop.
void RunSceneLoop(DisplaySurface& window, const SceneLoopSettings& settings,
                  const SceneLoopControl& control);

// The control of a front end whose one reason to end is `stop`, which also
// ends the scene under way: polled between rows, slept on between scenes
// (waking every 20 ms to read the clock).
SceneLoopControl StopSignalControl(StopSignal& stop);
