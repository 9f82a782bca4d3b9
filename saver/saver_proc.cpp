// SPDX-License-Identifier: MIT
// The saver window's message hook and the dialog-class hook: the window's
// creation starts the render thread in a process that spends little
// energy, its destruction stops it; its erasing spares what has been drawn;
// the console display's state pauses and resumes the frames, the power
// source sets their threads, and a change of the monitors refits them;
// everything else is the default handler's.
#include <optional>

#include "saver/energy.h"
#include "saver/power_setting.h"
#include "saver/render_thread.h"
#include "saver/screen_saver.h"

namespace {

// Windows reports each setting's state at once on registration, then on
// every change, as WM_POWERBROADCAST with PBT_POWERSETTINGCHANGE.
HPOWERNOTIFY DisplayNotification = nullptr;
HPOWERNOTIFY PowerSourceNotification = nullptr;

HPOWERNOTIFY WatchSetting(HWND window, const SettingGuid& id) {
    const GUID setting = {id.data1,
                          id.data2,
                          id.data3,
                          {id.data4[0], id.data4[1], id.data4[2], id.data4[3], id.data4[4],
                           id.data4[5], id.data4[6], id.data4[7]}};
    return RegisterPowerSettingNotification(window, &setting, DEVICE_NOTIFY_WINDOW_HANDLE);
}

void WatchPowerSettings(HWND window) {
    DisplayNotification = WatchSetting(window, ConsoleDisplayStateGuid);
    PowerSourceNotification = WatchSetting(window, PowerSourceGuid);
}

void StopWatchingPowerSettings() {
    for (HPOWERNOTIFY* notification : {&DisplayNotification, &PowerSourceNotification}) {
        if (*notification != nullptr) UnregisterPowerSettingNotification(*notification);
        *notification = nullptr;
    }
}

void NoteSetting(LPARAM lParam) {
    const auto* setting = reinterpret_cast<const unsigned char*>(lParam);
    switch (ReadDisplayNotice(setting)) {
        case DisplayNotice::Off:
            NoteDisplayState(false);
            break;
        case DisplayNotice::Seen:
            NoteDisplayState(true);
            break;
        case DisplayNotice::None:
            break;
    }
    if (const std::optional<bool> onBattery = ReadOnBatteryNotice(setting)) {
        NotePowerSource(*onBattery);
    }
}

}  // namespace

extern "C" BOOL WINAPI RegisterDialogClasses(HANDLE) { return TRUE; }

extern "C" LRESULT WINAPI ScreenSaverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            SaveEnergy();
            // The handle is stored first, so the thread always finds it.
            SaverWindow = window;
            StartRenderThread();
            WatchPowerSettings(window);
            break;
        case WM_DESTROY:
            StopWatchingPowerSettings();
            StopRenderThread();
            break;
        case WM_ERASEBKGND:
            EraseBackground(window, reinterpret_cast<HDC>(wParam));
            return TRUE;
        case WM_DISPLAYCHANGE: {
            // The default handler fits the window to the monitors first, so
            // that the frames are laid out on the window's new rectangle.
            const LRESULT result = DefScreenSaverProc(window, message, wParam, lParam);
            NoteDisplayChange();
            return result;
        }
        case WM_POWERBROADCAST:
            // The settings we registered for are ours alone; other power
            // events are the default handler's.
            if (wParam == PBT_POWERSETTINGCHANGE) {
                NoteSetting(lParam);
                return TRUE;
            }
            // Sent by every Windows when the power source changes.
            if (wParam == PBT_APMPOWERSTATUSCHANGE) NotePowerSource(OnBatteryNow());
            break;
        default:
            break;
    }
    return DefScreenSaverProc(window, message, wParam, lParam);
}
