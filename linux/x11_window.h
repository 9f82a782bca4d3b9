// SPDX-License-Identifier: MIT
// The window glintor draws into: one of its own, or one it is given as an
// xscreensaver hack (the root window, -window-id, XSCREENSAVER_WINDOW).
#pragma once

#include <X11/Xlib.h>

#include <optional>
#include <string>

#include "linux/window_geometry.h"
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

struct OwnWindowRequest {
    bool fullScreen = false;
    // Also select buttons and pointer motion, which end a saver.
    bool allInput = false;
    // The size and place asked for with -geometry; else 640 x 480, placed by
    // the window manager.
    std::optional<WindowGeometry> geometry;
};

// Creates (unmapped) a window of glintor's own: resizable, or covering the
// screen. It is selected for key presses and structure events, carries the
// icon, and has no pointer when it covers the screen.
bool CreateOwnWindow(Display* display, const OwnWindowRequest& request, DrawingWindow& result,
                     std::string& error);

// Sets the title a window manager shows, both as WM_NAME and _NET_WM_NAME.
// The title is ASCII, so the two agree.
void SetWindowTitle(Display* display, Window window, const std::string& title);

// Checks that `window` exists and can be drawn on, and selects its structure
// events so that its destruction is noticed. Input is never selected or
// grabbed: the window belongs to someone else.
bool AdoptWindow(Display* display, Window window, DrawingWindow& result, std::string& error);
