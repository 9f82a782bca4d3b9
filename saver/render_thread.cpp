// SPDX-License-Identifier: MIT
// The render thread: the core's scene loop drawing into SaverWindow, paused
// while the display is off, with Windows events to sleep on.
#include "saver/render_thread.h"

#include <atomic>
#include <memory>
#include <new>

#include "core/render/scene_loop.h"
#include "saver/gdi_surface.h"
#include "saver/settings_file.h"

HWND SaverWindow = nullptr;

namespace {

// The initial stack; it grows on demand up to the module's 1 MB reserve,
// which the tracer's recursion needs.
constexpr SIZE_T RenderThreadStack = 16384;

// How long the window's destruction waits for the thread to leave. The
// thread draws nothing once the gate is closed, so past this the
// destruction goes on without it and the end of the process ends it.
constexpr DWORD StopWait = 20;

// What the window's thread and the render thread share. Each holds a
// reference, so that a thread that outlives the window still finds it.
struct RenderControl {
    RenderControl()
        : stopEvent(CreateEventA(nullptr, TRUE, FALSE, nullptr)),
          displayOnEvent(CreateEventA(nullptr, FALSE, FALSE, nullptr)) {}
    ~RenderControl() {
        if (stopEvent != nullptr) CloseHandle(stopEvent);
        if (displayOnEvent != nullptr) CloseHandle(displayOnEvent);
    }
    RenderControl(const RenderControl&) = delete;
    RenderControl& operator=(const RenderControl&) = delete;

    DrawingGate gate;
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> displayOff{false};
    // The core's stop flag for the frame under way: set for either reason
    // above, cleared by the render thread as it begins a frame.
    std::atomic<bool> frameEnd{false};
    // Manual-reset: once set it ends every wait.
    const HANDLE stopEvent;
    const HANDLE displayOnEvent;
};

// The window's thread's reference; null while no thread runs.
std::shared_ptr<RenderControl> Current;
HANDLE RenderThreadHandle = nullptr;

// Keeps the desktop responsive while every core traces.
void LowerWorkerPriority() { SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL); }

// A flag is set before frameEnd and read after frameEnd is cleared, so a
// frame never begins unstopped after either was set.
void BeginFrame(RenderControl& control) {
    control.frameEnd.store(false);
    if (control.stopRequested.load() || control.displayOff.load()) control.frameEnd.store(true);
}

// Milliseconds until the system clock's next whole second.
DWORD MillisecondsToNextSecond() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const ULONGLONG ticks = (ULONGLONG{now.dwHighDateTime} << 32) | now.dwLowDateTime;
    return static_cast<DWORD>(1000 - (ticks / 10000) % 1000) + 1;
}

// Nobody sees frames while the display is off: wait, tracing nothing, until
// it is back or the thread is to stop.
void WaitWhileDisplayOff(const RenderControl& control) {
    const HANDLE events[] = {control.stopEvent, control.displayOnEvent};
    while (control.displayOff.load() && !control.stopRequested.load()) {
        WaitForMultipleObjects(2, events, FALSE, INFINITE);
    }
}

DWORD WINAPI RenderThread(LPVOID argument) {
    const std::unique_ptr<std::shared_ptr<RenderControl>> held(
        static_cast<std::shared_ptr<RenderControl>*>(argument));
    RenderControl& control = **held;
    ReadSettingsFile();
    GdiSurface surface(SaverWindow, &control.frameEnd, &control.gate);

    SceneLoopSettings settings;
    settings.sphereCount = SceneSphereCount(SphereCountSetting);
    settings.workerSetup = LowerWorkerPriority;
    SceneLoopControl loop;
    loop.sceneStop = &control.frameEnd;
    loop.beginScene = [&control] {
        WaitWhileDisplayOff(control);
        if (control.stopRequested.load()) return false;
        BeginFrame(control);
        return true;
    };
    loop.waitForNextSecond = [&control] {
        WaitForSingleObject(control.stopEvent, MillisecondsToNextSecond());
        return control.stopRequested.load();
    };
    RunSceneLoop(surface, settings, loop);
    return 0;
}

}  // namespace

void StartRenderThread() {
    std::shared_ptr<RenderControl> control;
    std::shared_ptr<RenderControl>* threadReference = nullptr;
    try {
        control = std::make_shared<RenderControl>();
        threadReference = new std::shared_ptr<RenderControl>(control);
    } catch (const std::bad_alloc&) {
        return;
    }
    if (control->stopEvent == nullptr || control->displayOnEvent == nullptr) {
        delete threadReference;
        return;
    }
    RenderThreadHandle =
        CreateThread(nullptr, RenderThreadStack, RenderThread, threadReference, 0, nullptr);
    if (RenderThreadHandle == nullptr) {
        delete threadReference;
        return;
    }
    Current = control;
}

void StopRenderThread() {
    if (!Current) return;
    Current->gate.Close();
    Current->stopRequested.store(true);
    Current->frameEnd.store(true);
    SetEvent(Current->stopEvent);
    WaitForSingleObject(RenderThreadHandle, StopWait);
    CloseHandle(RenderThreadHandle);
    RenderThreadHandle = nullptr;
    Current.reset();
}

void NoteDisplayState(bool seen) {
    if (!Current) return;
    if (seen) {
        Current->displayOff.store(false);
        SetEvent(Current->displayOnEvent);
    } else {
        Current->displayOff.store(true);
        Current->frameEnd.store(true);
    }
}

void EraseBackground(HWND window, HDC dc) {
    // Without a thread nothing has been drawn.
    DrawingGate nothingDrawn;
    EraseUndrawn(Current ? Current->gate : nothingDrawn, window, dc);
}
