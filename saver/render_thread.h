// SPDX-License-Identifier: MIT
// The saver's one background thread: it reads the settings once, then
// generates and renders one second's frames after another into SaverWindow
// (one per monitor, or as the settings say) until it is asked to stop, which
// happens before the window goes away. The functions below are called on
// the window's thread.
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
// The monitors have changed (and the window has been fitted to them): the
// frame under way ends after its row, and the next ones take the monitors'
// new places and sizes.
void NoteDisplayChange();
// The machine runs on battery, or on mains again: from the next scene on,
// the scenes take the threads that the settings give for it.
void NotePowerSource(bool onBattery);
// The window's erasing: only what no frame has drawn yet gets the
// background, so rows drawn before the window's first paint stay.
void EraseBackground(HWND window, HDC dc);
