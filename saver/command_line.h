// The command line that Windows hands a screen saver:
//   /s            run full screen
//   /p <hwnd>     preview inside the given window (also /p:<hwnd>)
//   /c[:<hwnd>]   show the settings dialog, owned by the given window
//   (nothing)     show the settings dialog
// '-' may stand for '/', and letters may be in either case. Anything else
// (such as /a, the password change of an old Windows family) asks for nothing.
#pragma once

#include <cstdint>

enum class SaverMode { Saver, Preview, Configure, None };

struct SaverCommand {
    SaverMode mode = SaverMode::Configure;
    // The window handle given with /p or /c, 0 when none.
    uintptr_t window = 0;
};

// `arguments` is the command line after the program's name.
SaverCommand ParseCommandLine(const char* arguments);
