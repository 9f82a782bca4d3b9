// SPDX-License-Identifier: MIT
// The saver's one background thread: it reads the setting once, then
// generates and renders one scene after another into SaverWindow until it is
// asked to stop, which happens before the window goes away. The functions
// below are called on the window's thread.
#pragma once

#include <windows.h>

// The saver or preview window; set once, before the render thread starts.
extern HWND SaverWindow;

// Starts the render thread; nothing happens when it cannot be started (the
// window then simply stays black).
void StartRenderThread();
// Asks the render thread to stop before its next row and returns within a
// few tens of milliseconds, whatever the thread is doing; from then on it
// draws nothing into the window.
void StopRenderThread();
// While the display is off the thread stops after its current row and
// waits; when the display is seen again it begins a new scene.
void NoteDisplayState(bool seen);
// The window's erasing: only what no frame has drawn yet gets the
// background, so rows drawn before the window's first paint stay.
void EraseBackground(HWND window, HDC dc);
