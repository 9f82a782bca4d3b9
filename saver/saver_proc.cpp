// SPDX-License-Identifier: MIT
// The saver window's message hook and the dialog-class hook: the window's
// creation starts the render thread, its destruction stops it; its erasing
// spares what has been drawn, and the console display's state pauses and
// resumes the frames; everything else is the default handler's.
#include "saver/power_setting.h"
#include "saver/render_thread.h"
#include "saver/screen_saver.h"

namespace {

// Windows reports the display's state at once on registration, then on
// every change, as WM_POWERBROADCAST with PBT_POWERSETTINGCHANGE.
HPOWERNOTIFY DisplayNotification = nullptr;

void WatchDisplay(HWND window) {
    const SettingGuid& id = ConsoleDisplayStateGuid;
    const GUID displayState = {id.data1,
                               id.data2,
                               id.data3,
                               {id.data4[0], id.data4[1], id.data4[2], id.data4[3], id.data4[4],
                                id.data4[5], id.data4[6], id.data4[7]}};
    DisplayNotification =
        RegisterPowerSettingNotification(window, &displayState, DEVICE_NOTIFY_WINDOW_HANDLE);
}

void StopWatchingDisplay() {
    if (DisplayNotification != nullptr) UnregisterPowerSettingNotification(DisplayNotification);
    DisplayNotification = nullptr;
}

void NoteSetting(LPARAM setting) {
    switch (ReadDisplayNotice(reinterpret_cast<const unsigned char*>(setting))) {
        case DisplayNotice::Off:
            NoteDisplayState(false);
            break;
        case DisplayNotice::Seen:
            NoteDisplayState(true);
            break;
        case DisplayNotice::None:
            break;
    }
}

}  // namespace

extern "C" BOOL WINAPI RegisterDialogClasses(HANDLE) { return TRUE; }

extern "C" LRESULT WINAPI ScreenSaverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            // The handle is stored first, so the thread always finds it.
            SaverWindow = window;
            StartRenderThread();
            WatchDisplay(window);
            break;
        case WM_DESTROY:
            StopWatchingDisplay();
            StopRenderThread();
            break;
        case WM_ERASEBKGND:
            EraseBackground(window, reinterpret_cast<HDC>(wParam));
            return TRUE;
        case WM_POWERBROADCAST:
            // The setting we registered for is ours alone; other power
            // events are the default handler's.
            if (wParam == PBT_POWERSETTINGCHANGE) {
                NoteSetting(lParam);
                return TRUE;
            }
            break;
        default:
            break;
    }
    return DefScreenSaverProc(window, message, wParam, lParam);
}
