// SPDX-License-Identifier: MIT
// The scene loop: generate, render, destroy, wait for the next second, for as
// long as the front end runs it.
#include "core/render/scene_loop.h"

#include <chrono>
#include <memory>
#include <new>

#include "core/model/scene.h"
#include "core/render/render_options.h"

namespace {

// Short enough that the next scene starts promptly after the second turns,
// long enough not to spin.
constexpr auto SecondPoll = std::chrono::milliseconds(20);

void DrawScene(DisplaySurface& window, const SceneLoopSettings& settings,
               const SceneLoopControl& control, uint32_t seed) {
    if (settings.sceneStarting) settings.sceneStarting(seed);
    // Without the memory for the scene this second shows nothing new; the
    // next one tries again.
    const std::unique_ptr<Scene> scene(new (std::nothrow) Scene);
    if (!scene) return;
    scene->sphereCount = settings.sphereCount;
    scene->Generate(seed, control.sceneStop);
    RenderOptions options;
    options.threadCount = control.threadCount ? control.threadCount() : settings.threadCount;
    options.stop = control.sceneStop;
    options.workerSetup = settings.workerSetup;
    scene->Render(window, options);
}

// Every view's scene of one seed, in the views' order; once a view's scene
// has been stopped, the views after it are left as they are.
void DrawViews(std::span<const SceneView> views, const SceneLoopSettings& settings,
               const SceneLoopControl& control, uint32_t seed) {
    for (const SceneView& view : views) {
        if (&view != &views.front() && control.sceneStop != nullptr && control.sceneStop->load()) {
            return;
        }
        DrawScene(*view.window, settings, control, seed + view.seedOffset);
    }
}

// Whether the scene seeded at `seeded` and finished at `finished` still
// stays. A clock set back ends a hold rather than prolonging it.
bool Holding(const SceneLoopSettings& settings, std::time_t seeded, std::time_t finished) {
    const std::time_t now = settings.clock();
    if (now == seeded) return true;
    return settings.holdSeconds > 0 && now >= finished &&
           now - finished <= static_cast<std::time_t>(settings.holdSeconds);
}

}  // namespace

void RunSceneLoop(DisplaySurface& window, const SceneLoopSettings& settings,
                  const SceneLoopControl& control) {
    const SceneView view{&window, 0};
    RunSceneLoop(std::span(&view, 1), settings, control);
}

void RunSceneLoop(std::span<const SceneView> views, const SceneLoopSettings& settings,
                  const SceneLoopControl& control) {
    if (settings.loopSetup != nullptr) settings.loopSetup();

    if (settings.seed) {
        if (!control.beginScene()) return;
        DrawViews(views, settings, control, *settings.seed);
        if (control.waitForEnd) control.waitForEnd();
        return;
    }

    while (control.beginScene()) {
        // The same seed as Scene::Generate() would take, read once so that
        // the loop knows which second the scene belongs to.
        const std::time_t seconds = settings.clock();
        DrawViews(views, settings, control, static_cast<uint32_t>(seconds));
        const std::time_t finished = settings.clock();
        while (Holding(settings, seconds, finished)) {
            if (control.waitForNextSecond()) return;
        }
    }
}

SceneLoopControl StopSignalControl(StopSignal& stop) {
    SceneLoopControl control;
    control.sceneStop = &stop.requested;
    control.beginScene = [&stop] { return !stop.requested; };
    control.waitForNextSecond = [&stop] { return stop.WaitFor(SecondPoll); };
    control.waitForEnd = [&stop] {
        while (!stop.WaitFor(std::chrono::hours(1))) {
        }
    };
    return control;
}
