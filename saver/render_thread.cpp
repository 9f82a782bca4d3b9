// The render thread: one scene per frame, drawn row by row into SaverWindow.
#include "saver/render_thread.h"

#include <atomic>
#include <ctime>
#include <memory>
#include <new>

#include "core/scene.h"
#include "saver/gdi_surface.h"
#include "saver/settings_file.h"

HWND SaverWindow = nullptr;

namespace {

// The initial stack; it grows on demand up to the module's 1 MB reserve,
// which the tracer's recursion needs.
constexpr SIZE_T RenderThreadStack = 16384;

// How long the window's destruction waits for the thread to finish its row.
// Past this the process ends anyway, which ends the thread too.
constexpr DWORD StopWait = 1000;

std::atomic<bool> StopRequested{false};
// Signalled on stop, so that a wait between frames ends at once.
HANDLE StopEvent = nullptr;
HANDLE RenderThreadHandle = nullptr;

// Keeps the desktop responsive while every core traces.
void LowerWorkerPriority() { SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL); }

// Milliseconds until the system clock's next whole second.
DWORD MillisecondsToNextSecond() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const ULONGLONG ticks = (ULONGLONG{now.dwHighDateTime} << 32) | now.dwLowDateTime;
    return static_cast<DWORD>(1000 - (ticks / 10000) % 1000) + 1;
}

// Scenes are seeded with the time in seconds: a frame that ends within the
// second it began would be followed by the very same picture, so wait for
// the next second instead.
void WaitForNextSecond(uint32_t seed) {
    while (!StopRequested.load() && static_cast<uint32_t>(std::time(nullptr)) == seed) {
        if (StopEvent != nullptr) {
            WaitForSingleObject(StopEvent, MillisecondsToNextSecond());
        } else {
            Sleep(MillisecondsToNextSecond());
        }
    }
}

DWORD WINAPI RenderThread(LPVOID) {
    ReadSettingsFile();
    GdiSurface surface(SaverWindow, &StopRequested);
    RenderOptions options;
    options.stop = &StopRequested;
    options.workerSetup = LowerWorkerPriority;
    while (!StopRequested.load()) {
        const auto seed = static_cast<uint32_t>(std::time(nullptr));
        const std::unique_ptr<Scene> scene(new (std::nothrow) Scene);
        if (scene) {
            scene->sphereCount = SceneSphereCount(SphereCountSetting);
            scene->Generate(seed);
            scene->Render(surface, options);
        }
        WaitForNextSecond(seed);
    }
    return 0;
}

}  // namespace

void StartRenderThread() {
    StopRequested.store(false);
    StopEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    RenderThreadHandle =
        CreateThread(nullptr, RenderThreadStack, RenderThread, nullptr, 0, nullptr);
}

void StopRenderThread() {
    StopRequested.store(true);
    if (StopEvent != nullptr) SetEvent(StopEvent);
    if (RenderThreadHandle != nullptr) {
        WaitForSingleObject(RenderThreadHandle, StopWait);
        CloseHandle(RenderThreadHandle);
        RenderThreadHandle = nullptr;
    }
    if (StopEvent != nullptr) {
        CloseHandle(StopEvent);
        StopEvent = nullptr;
    }
}
