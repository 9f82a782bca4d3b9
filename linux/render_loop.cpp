// The render loop: generate, render, destroy, for as long as glintor runs.
#include "linux/render_loop.h"

#include <chrono>

#include "core/render_options.h"
#include "core/scene.h"

namespace {

// Short enough that the next scene starts promptly after the second turns,
// long enough not to spin.
constexpr auto SecondPoll = std::chrono::milliseconds(20);

void RenderScene(DisplaySurface& window, const RenderLoopSettings& settings, StopSignal& stop,
                 uint32_t seed) {
    Scene scene;
    scene.sphereCount = settings.sphereCount;
    scene.Generate(seed);
    RenderOptions options;
    options.stop = &stop.requested;
    options.workerSetup = settings.workerSetup;
    scene.Render(window, options);
}

}  // namespace

void RunRenderLoop(DisplaySurface& window, const RenderLoopSettings& settings, StopSignal& stop) {
    if (settings.workerSetup != nullptr) settings.workerSetup();

    if (settings.seed) {
        RenderScene(window, settings, stop, *settings.seed);
        while (!stop.WaitFor(std::chrono::hours(1))) {
        }
        return;
    }

    while (!stop.requested) {
        // The same seed as Scene::Generate() would take, read once so that
        // the loop knows which second the scene belongs to.
        const std::time_t seconds = settings.clock();
        RenderScene(window, settings, stop, static_cast<uint32_t>(seconds));
        while (settings.clock() == seconds && !stop.WaitFor(SecondPoll)) {
        }
    }
}
