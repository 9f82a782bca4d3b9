// The saver's render loop on Linux: one scene after another into a display
// surface until stopped.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>

#include "core/render/display_surface.h"
#include "linux/stop_signal.h"

struct RenderLoopSettings {
    uint32_t sphereCount = 60;
    // A fixed scene, drawn once and then kept until stop is requested.
    std::optional<uint32_t> seed;
    // Threads a scene traces on; 0: one per hardware thread.
    unsigned threadCount = 0;
    // Whole seconds a finished scene stays at least before the next starts.
    uint32_t holdSeconds = 0;
    // Told each scene's seed before the scene is drawn, e.g. to name it in
    // the window's title.
    std::function<void(uint32_t seed)> sceneStarting;
    // Run on each thread that traces (and on the loop's own), e.g. to lower
    // its priority.
    void (*workerSetup)() = nullptr;
    // The calendar time in seconds; replaceable so tests can pin it.
    std::time_t (*clock)() = [] { return std::time(nullptr); };
};

// Each scene is seeded with the time in seconds. A scene finished within the
// second it was seeded in is not drawn again: the loop waits, stoppably, for
// the next second, so no two consecutive frames are the same picture. With a
// hold of S seconds it waits until the clock has passed the second the scene
// finished in by more than S: at least S seconds, less than S + 1.
// Returns once `stop` is requested.
void RunRenderLoop(DisplaySurface& window, const RenderLoopSettings& settings, StopSignal& stop);
