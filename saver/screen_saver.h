// SPDX-License-Identifier: MIT
// Our screen-saver layer: the program entry, the command-line modes, the
// saver and preview windows, closing on user input and the default message
// handler, in place of the platform's screen-saver library. It calls the
// three functions below, which the saver itself defines and exports.
#pragma once

#include <windows.h>

// The dialog template that configuration mode shows.
#define DLG_SCRNSAVECONFIGURE 2003

extern "C" {
// The saver window's procedure: sees every message of the saver or preview
// window, WM_CREATE included, and passes on what it does not handle itself
// to DefScreenSaverProc.
LRESULT WINAPI ScreenSaverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The configuration dialog's procedure.
BOOL WINAPI ScreenSaverConfigureDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Called before the configuration dialog is shown; the dialog is shown only
// when it returns TRUE.
BOOL WINAPI RegisterDialogClasses(HANDLE instance);

// In saver mode: closes the window on a key, a mouse button, the wheel, a
// mouse movement beyond the slack (4 pixels at 96 DPI, scaled), the machine
// going to sleep or the loss of activation, refuses SC_SCREENSAVE and
// SC_CLOSE, and hides the cursor (saver/saver_messages.h holds the table);
// on WM_DISPLAYCHANGE fits the window to the virtual screen again.
// In preview mode: default window handling. In both, the window's
// destruction ends the message loop.
LRESULT WINAPI DefScreenSaverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
}

// The window class and the titles that Windows and other tools look for.
inline constexpr const char* SaverWindowClass = "WindowsScreenSaverClass";
inline constexpr const char* SaverWindowTitle = "Screen Saver";
inline constexpr const char* PreviewWindowTitle = "Preview";
