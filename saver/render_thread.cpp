// SPDX-License-Identifier: MIT
// The render thread: the core's scene loop drawing into SaverWindow, a frame
// per monitor as the settings say, paused while the display is off, begun
// afresh when the monitors change, with Windows events to sleep on.
#include "saver/render_thread.h"

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "core/render/scene_loop.h"
#include "core/util/available_threads.h"
#include "saver/energy.h"
#include "saver/gdi_surface.h"
#include "saver/monitor_list.h"
#include "saver/settings_file.h"
#include "saver/thread_budget.h"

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
          displayOnEvent(CreateEventA(nullptr, FALSE, FALSE, nullptr)),
          refitEvent(CreateEventA(nullptr, FALSE, FALSE, nullptr)) {}
    ~RenderControl() {
        for (HANDLE event : {stopEvent, displayOnEvent, refitEvent}) {
            if (event != nullptr) CloseHandle(event);
        }
    }
    RenderControl(const RenderControl&) = delete;
    RenderControl& operator=(const RenderControl&) = delete;

    DrawingGate gate;
    // A preview shows one frame in its small window, on few threads.
    bool preview = false;
    // The frames as last laid out, and the setting they follow; both
    // threads lay them out, under the mutex.
    std::mutex layoutMutex;
    std::vector<FrameView> frames;
    MonitorFrames monitors = MonitorFrames::Each;
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> displayOff{false};
    // The monitors have changed since the frames were laid out.
    std::atomic<bool> refitRequested{false};
    std::atomic<bool> onBattery{false};
    // The core's stop flag for the frame under way: set for any reason
    // above but the battery, cleared by the render thread as it begins a
    // frame.
    std::atomic<bool> frameEnd{false};
    // Manual-reset: once set it ends every wait.
    const HANDLE stopEvent;
    const HANDLE displayOnEvent;
    const HANDLE refitEvent;
};

// The window's thread's reference; null while no thread runs.
std::shared_ptr<RenderControl> Current;
HANDLE RenderThreadHandle = nullptr;

// Keeps the saver's own window thread ahead of the tracing.
void LowerWorkerPriority() { SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL); }

// Whether the loop over the present layout is to end.
bool LayoutEnds(const RenderControl& control) {
    return control.stopRequested.load() || control.refitRequested.load();
}

// A flag is set before frameEnd and read after frameEnd is cleared, so a
// frame never begins unstopped after either was set.
void BeginFrame(RenderControl& control) {
    control.frameEnd.store(false);
    if (LayoutEnds(control) || control.displayOff.load()) control.frameEnd.store(true);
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

// Where the frames go now: one frame over the preview's window; for the
// full-screen window, as the monitors and the setting say.
std::vector<FrameView> CurrentLayout(const RenderControl& control, MonitorFrames monitors) {
    RECT r{};
    GetWindowRect(SaverWindow, &r);
    const WindowRect window{r.left, r.top, r.right, r.bottom};
    if (control.preview) return LayOutFrames({}, window, MonitorFrames::Span);
    return LayOutFrames(ListMonitors(), window, monitors);
}

// Lays the frames out and keeps the layout for the window's thread, which
// compares it with the monitors' when they change.
std::vector<FrameView> LayOut(RenderControl& control, MonitorFrames monitors) {
    const std::lock_guard lock(control.layoutMutex);
    // Cleared before the monitors are read, so a change while they are
    // is not missed.
    control.refitRequested.store(false);
    control.monitors = monitors;
    control.frames = CurrentLayout(control, monitors);
    return control.frames;
}

// Draws the scenes of one layout until the monitors change or the thread
// is to stop.
void RunLayout(RenderControl& control, const SaverOptions& options,
               const std::vector<FrameView>& frames) {
    // A deque keeps each surface where it is, for the views that point at it.
    std::deque<GdiSurface> surfaces;
    std::vector<SceneView> views;
    for (const FrameView& frame : frames) {
        surfaces.emplace_back(SaverWindow, &control.frameEnd, &control.gate, frame,
                              surfaces.size());
        views.push_back({&surfaces.back(), frame.seedOffset});
    }

    SceneLoopSettings settings;
    settings.sphereCount = SceneSphereCount(SphereCountSetting);
    settings.holdSeconds = options.holdSeconds;
    settings.workerSetup = LowerWorkerPriority;
    SceneLoopControl loop;
    loop.sceneStop = &control.frameEnd;
    loop.beginScene = [&control] {
        WaitWhileDisplayOff(control);
        if (LayoutEnds(control)) return false;
        BeginFrame(control);
        return true;
    };
    loop.waitForNextSecond = [&control] {
        const HANDLE events[] = {control.stopEvent, control.refitEvent};
        WaitForMultipleObjects(2, events, FALSE, MillisecondsToNextSecond());
        return LayoutEnds(control);
    };
    loop.threadCount = [&control, &options] {
        return SceneThreads(options, AvailableThreads(), control.onBattery.load(), control.preview);
    };
    RunSceneLoop(views, settings, loop);
}

DWORD WINAPI RenderThread(LPVOID argument) {
    const std::unique_ptr<std::shared_ptr<RenderControl>> held(
        static_cast<std::shared_ptr<RenderControl>*>(argument));
    RenderControl& control = **held;
    const SaverOptions options = ReadSettingsFile();
    bool first = true;
    while (!control.stopRequested.load()) {
        const std::vector<FrameView> frames = LayOut(control, options.monitors);
        std::vector<DrawnPart> parts;
        for (const FrameView& frame : frames) {
            const WindowRect& a = frame.area;
            parts.push_back({{a.left, a.top, a.right, a.bottom}, 0, {}});
        }
        control.gate.Reset(std::move(parts));
        // What the old layout drew may lie anywhere on the new one: all of
        // it is erased, after the gate has forgotten it.
        if (!first) InvalidateRect(SaverWindow, nullptr, TRUE);
        first = false;
        RunLayout(control, options, frames);
    }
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
    if (control->stopEvent == nullptr || control->displayOnEvent == nullptr ||
        control->refitEvent == nullptr) {
        delete threadReference;
        return;
    }
    // Our screen-saver layer makes the preview a child of its parent window.
    control->preview = (GetWindowLongPtrW(SaverWindow, GWL_STYLE) & WS_CHILD) != 0;
    control->onBattery.store(OnBatteryNow());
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

void NoteDisplayChange() {
    if (!Current || Current->preview) return;
    RenderControl& control = *Current;
    // Windows (and Wine, as it starts its desktop) also announces changes
    // that move no frame: those leave the frame under way alone.
    {
        const std::lock_guard lock(control.layoutMutex);
        if (CurrentLayout(control, control.monitors) == control.frames) return;
        control.refitRequested.store(true);
    }
    control.frameEnd.store(true);
    SetEvent(control.refitEvent);
}

void NotePowerSource(bool onBattery) {
    if (Current) Current->onBattery.store(onBattery);
}

void EraseBackground(HWND window, HDC dc) {
    // Without a thread nothing has been drawn.
    DrawingGate nothingDrawn;
    EraseUndrawn(Current ? Current->gate : nothingDrawn, window, dc);
}
