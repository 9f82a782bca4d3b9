// The saver's one background thread: it reads the setting once, then
// generates and renders one scene after another into SaverWindow until it is
// asked to stop, which happens before the window goes away.
#pragma once

#include <windows.h>

// The saver or preview window; set once, before the render thread starts.
extern HWND SaverWindow;

// Starts the render thread; nothing happens when it cannot be started (the
// window then simply stays black).
void StartRenderThread();
// Asks the render thread to stop before its next row and waits a bounded
// time for it to leave, so that it never draws into a destroyed window.
void StopRenderThread();
