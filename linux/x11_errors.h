// SPDX-License-Identifier: MIT
// Xlib's error handlers, which are process-wide and take no context: a
// protocol error about the window we draw into means that window is gone, and
// a lost display connection ends the program with a message rather than
// Xlib's default abort of the process.
#pragma once

#include <X11/Xlib.h>

// `windowGone` is called (possibly more than once, on whichever thread read
// the error) when an error names `watched`; other errors are reported on
// standard error and otherwise ignored.
void InstallX11ErrorHandlers(Window watched, void (*windowGone)());
