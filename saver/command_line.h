// SPDX-License-Identifier: MIT
// The command line that Windows hands a screen saver:
//   /s            run full screen
//   /p <hwnd>     preview inside the given window (also /p:<hwnd>)
//   /c[:<hwnd>]   show the settings dialog, owned by the given window (also
//                 /c <hwnd>); /c alone: owned by the window in front
//   /a[:<hwnd>]   change the password (the Windows 9x family): nothing to do
//   (nothing)     show the settings dialog
// '-' may stand for '/', and letters may be in either case.
#pragma once

#include <cstdint>

enum class SaverMode { Saver, Preview, Configure, None };

struct SaverCommand {
    SaverMode mode = SaverMode::Configure;
    // The window handle given with /p or /c, 0 when none.
    uintptr_t window = 0;
    // /c without a handle: the dialog belongs to the foreground window.
    bool ownedByForeground = false;
};

// `commandLine` is the whole line as GetCommandLineW gives it, program path
// included. The path may be quoted, or unquoted and hold blanks (Windows
// starts savers that way where there are no 8.3 short names), so the mode is
// the first blank-separated word outside the quotes that is a switch:
// '/' or '-', then s, p, c or a, then the word's end or ':'. A line without
// one shows the settings dialog.
SaverCommand ParseCommandLine(const wchar_t* commandLine);
