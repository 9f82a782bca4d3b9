// SPDX-License-Identifier: MIT
// The configuration dialog: one field for the number of spheres, read from
// the settings file when the dialog opens and written on OK (to either of
// its two places, saver/settings_file.h).
#include <string>

#include "saver/dialog_ids.h"
#include "saver/screen_saver.h"
#include "saver/settings_file.h"

namespace {

void SaveAndClose(HWND dialog) {
    // Only the value counts: text that is empty, not a number or beyond the
    // 32-bit range converts to 0, and 0 is saved.
    SphereCountSetting =
        static_cast<int32_t>(GetDlgItemInt(dialog, IDC_SPHERE_COUNT, nullptr, TRUE));
    const SettingsPaths paths = DefaultSettingsPaths();
    if (WriteSettingsFile(paths)) {
        EndDialog(dialog, 0);
        return;
    }
    // Closing as if saved would lose the user's change without a word.
    std::wstring text = L"The number of spheres could not be saved to " + paths.shared.wstring();
    if (!paths.perUser.empty()) text += L" or to " + paths.perUser.wstring();
    text += L".";
    MessageBoxW(dialog, text.c_str(), L"Glintor Configure", MB_OK | MB_ICONERROR);
}

}  // namespace

extern "C" BOOL WINAPI ScreenSaverConfigureDialog(HWND dialog, UINT message, WPARAM wParam,
                                                  LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            ReadSettingsFile();
            SetDlgItemInt(dialog, IDC_SPHERE_COUNT, static_cast<UINT>(SphereCountSetting), TRUE);
            // Opened at process start, the dialog would otherwise not be the
            // active window (its caption drawn inactive) on some systems.
            SetForegroundWindow(dialog);
            return TRUE;
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDOK:
                    SaveAndClose(dialog);
                    break;
                case IDCANCEL:
                    // Esc, the close box and the system menu's Close: leave the file alone.
                    EndDialog(dialog, 0);
                    break;
                default:
                    break;
            }
            return TRUE;
        default:
            return FALSE;
    }
}
