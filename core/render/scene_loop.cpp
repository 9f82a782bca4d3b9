// The render loop: generate, render, destroy, for as long as glintor runs.
#include "linux/render_loop.h"

#include <chrono>

#include "core/render/render_options.h"
#include "core/model/scene.h"

namespace {

// Short enough that the next scene starts promptly after the second turns,
// long enough not to spin.
constexpr auto SecondPoll = std::chrono::milliseconds(20);

void RenderScene(DisplaySurface& window, const RenderLoopSettings& settings, StopSignal& stop,
                 uint32_t seed) {
    if (settings.sceneStarting) settings.sceneStarting(seed);
    Scene scene;
    scene.sphereCount = settings.sphereCount;
    scene.Generate(seed);
    RenderOptions options;
    options.threadCount = settings.threadCount;
    options.stop = &stop.requested;
    options.workerSetup = settings.workerSetup;
    scene.Render(window, options);
}

// Whether the scene seeded at `seeded` and finished at `finished` still
// stays. A clock set back ends a hold rather than prolonging it.
bool Holding(const RenderLoopSettings& settings, std::time_t seeded, std::time_t finished) {
    const std::time_t now = settings.clock();
    if (now == seeded) return true;
    return settings.holdSeconds > 0 && now >= finished &&
           now - finished <= static_cast<std::time_t>(settings.holdSeconds);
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
        const std::time_t finished = settings.clock();
        while (Holding(settings, seconds, finished) && !stop.WaitFor(SecondPoll)) {
        }
    }
}
