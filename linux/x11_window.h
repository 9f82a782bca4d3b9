// SPDX-License-Identifier: MIT
// The window glintor draws into: one of its own, or one it is given as an
// xscreensaver hack (the root window, -window-id, XSCREENSAVER_WINDOW).
#pragma once

#include <X11/Xlib.h>

#include <string>

#include "linux/x11_surface.h"

struct DrawingWindow {
    Window window = 0;
    PixelFormat format;
    bool own = false;
    // An own full-screen window without a window manager: nobody else gives
    // it the keyboard focus.
    bool overrideRedirect = false;
    Atom deleteWindow = 0;  // WM_DELETE_WINDOW, for own windows
};

// Creates (unmapped) a window of glintor's own: 640 x 480 and resizable, or
// covering the screen. It is selected for key presses and structure events.
bool CreateOwnWindow(Display* display, bool fullScreen, DrawingWindow& result, std::string& error);

// Sets the title a window manager shows, both as WM_NAME and _NET_WM_NAME.
// The title is ASCII, so the two agree.
void SetWindowTitle(Display* display, Window window, const std::string& title);

// Checks that `window` exists and can be drawn on, and selects its structure
// events so that its destruction is noticed. Input is never selected or
// grabbed: the window belongs to someone else.
bool AdoptWindow(Display* display, Window window, DrawingWindow& result, std::string& error);
