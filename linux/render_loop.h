// The saver's render loop on Linux: one scene after another into a display
// surface until stopped.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>

#include "core/display_surface.h"
#include "linux/stop_signal.h"

struct RenderLoopSettings {
    uint32_t sphereCount = 60;
    // A fixed scene, drawn once and then kept until stop is requested.
    std::optional<uint32_t> seed;
    // Run on each thread that traces (and on the loop's own), e.g. to lower
    // its priority.
    void (*workerSetup)() = nullptr;
    // The calendar time in seconds; replaceable so tests can pin it.
    std::time_t (*clock)() = [] { return std::time(nullptr); };
};

// Each scene is seeded with the time in seconds. A scene finished within the
// second it was seeded in is not drawn again: the loop waits, stoppably, for
// the next second, so no two consecutive frames are the same picture.
// Returns once `stop` is requested.
void RunRenderLoop(DisplaySurface& window, const RenderLoopSettings& settings, StopSignal& stop);
