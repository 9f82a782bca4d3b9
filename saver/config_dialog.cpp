// SPDX-License-Identifier: MIT
// The configuration dialog: one field for the number of spheres, read from
// the settings file when the dialog opens and written on OK (to either of
// its two places, saver/settings_file.h, keeping the file's other lines).
#include <string>

#include "saver/dialog_ids.h"
#include "saver/screen_saver.h"
#include "saver/settings_file.h"

namespace {

// An empty field, pasted text that is not a number or one beyond the 32-bit
// range would otherwise be saved as 0, a scene without spheres: the field
// is given back to the user instead, its text selected.
void AskForANumber(HWND dialog) {
    MessageBoxW(dialog,
                L"The number of spheres must be a whole number, such as 60. A scene holds at "
                L"most 1000000.",
                L"Glintor Configure", MB_OK | MB_ICONWARNING);
    // The dialog manager's own way of moving the focus, which selects an
    // edit field's text.
    SendMessageW(dialog, WM_NEXTDLGCTL,
                 reinterpret_cast<WPARAM>(GetDlgItem(dialog, IDC_SPHERE_COUNT)), TRUE);
}

void SaveAndClose(HWND dialog) {
    BOOL converted = FALSE;
    const UINT value = GetDlgItemInt(dialog, IDC_SPHERE_COUNT, &converted, TRUE);
    if (!converted) {
        AskForANumber(dialog);
        return;
    }
    SphereCountSetting = static_cast<int32_t>(value);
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
