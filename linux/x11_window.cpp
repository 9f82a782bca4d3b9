// SPDX-License-Identifier: MIT
// Finding or making the window glintor draws into.
#include "linux/x11_window.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "linux/window_icon.h"

namespace {

// The size of the frames that scene generation assumes.
constexpr unsigned OwnWindowWidth = 640;
constexpr unsigned OwnWindowHeight = 480;

// The default visual when it qualifies, otherwise any TrueColor visual of
// depth 24 or 32 that does.
bool ChooseVisual(Display* display, int screen, XVisualInfo& chosen, PixelFormat& format,
                  std::string& error) {
    Visual* fallback = DefaultVisual(display, screen);
    if (PixelFormatFor(fallback, DefaultDepth(display, screen), format, error)) {
        chosen.visual = fallback;
        chosen.depth = DefaultDepth(display, screen);
        return true;
    }
    for (const int depth : {24, 32}) {
        XVisualInfo info;
        if (XMatchVisualInfo(display, screen, depth, TrueColor, &info) != 0 &&
            PixelFormatFor(info.visual, info.depth, format, error)) {
            chosen = info;
            return true;
        }
    }
    error =
        "the X display offers no TrueColor visual of depth 24 or 32 with 8-bit red, green "
        "and blue, which glintor needs";
    return false;
}

bool HasWindowManager(Display* display, Window root) {
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display, root, check, 0, 1, False, XA_WINDOW, &type,
                                          &format, &count, &remaining, &data);
    const bool found = status == Success && type == XA_WINDOW && count == 1;
    if (data != nullptr) XFree(data);
    return found;
}

// A cursor with no visible pixel, as a screen saver shows none.
Cursor InvisibleCursor(Display* display, Window window) {
    const char empty = 0;
    const Pixmap bitmap = XCreateBitmapFromData(display, window, &empty, 1, 1);
    XColor black{};
    const Cursor cursor = XCreatePixmapCursor(display, bitmap, bitmap, &black, &black, 0, 0);
    XFreePixmap(display, bitmap);
    return cursor;
}

void NameWindow(Display* display, Window window) {
    SetWindowTitle(display, window, "Glintor");
    char name[] = "glintor";
    char className[] = "Glintor";
    XClassHint hint{name, className};
    XSetClassHint(display, window, &hint);
    const long pid = getpid();
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
    // About 30 KB to the server from pixels built into the program: some
    // 0.1 ms of the start (measured on Xvfb), nothing decoded or traced.
    const std::vector<unsigned long> icon = WindowIconProperty();
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_ICON", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(icon.data()),
                    static_cast<int>(icon.size()));
}

// -geometry: what it gave is told to the window manager as the user's own
// choice, so that it honours it.
void PlaceAsAsked(Display* display, Window window, const WindowGeometry& geometry,
                  const WindowPlacement& placement) {
    XSizeHints* hints = XAllocSizeHints();
    if (hints == nullptr) return;
    hints->flags = (geometry.hasSize ? USSize : PSize) | PWinGravity;
    if (geometry.hasPosition) hints->flags |= USPosition;
    hints->x = placement.x;
    hints->y = placement.y;
    hints->width = static_cast<int>(placement.width);
    hints->height = static_cast<int>(placement.height);
    hints->win_gravity = placement.gravity;
    XSetWMNormalHints(display, window, hints);
    XFree(hints);
}

}  // namespace

void SetWindowTitle(Display* display, Window window, const std::string& title) {
    XStoreName(display, window, title.c_str());
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), utf8, 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(title.data()),
                    static_cast<int>(title.size()));
}

bool CreateOwnWindow(Display* display, const OwnWindowRequest& request, DrawingWindow& result,
                     std::string& error) {
    const bool fullScreen = request.fullScreen;
    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    XVisualInfo visual{};
    if (!ChooseVisual(display, screen, visual, result.format, error)) return false;

    const bool managed = HasWindowManager(display, root);
    XSetWindowAttributes attributes{};
    // Black until the first rows arrive, like the Windows saver's window.
    attributes.background_pixel = result.format.alpha;
    attributes.border_pixel = 0;
    attributes.colormap = visual.visual == DefaultVisual(display, screen)
                              ? DefaultColormap(display, screen)
                              : XCreateColormap(display, root, visual.visual, AllocNone);
    attributes.event_mask = KeyPressMask | StructureNotifyMask;
    if (request.allInput) attributes.event_mask |= ButtonPressMask | PointerMotionMask;
    attributes.override_redirect = fullScreen && !managed ? True : False;
    const auto screenWidth = static_cast<unsigned>(DisplayWidth(display, screen));
    const auto screenHeight = static_cast<unsigned>(DisplayHeight(display, screen));
    WindowPlacement placement{0, 0, OwnWindowWidth, OwnWindowHeight, NorthWestGravity};
    if (fullScreen) {
        placement.width = screenWidth;
        placement.height = screenHeight;
    } else if (request.geometry) {
        placement = PlaceWindow(*request.geometry, screenWidth, screenHeight, OwnWindowWidth,
                                OwnWindowHeight);
    }
    result.window = XCreateWindow(
        display, root, placement.x, placement.y, placement.width, placement.height, 0, visual.depth,
        InputOutput, visual.visual,
        CWBackPixel | CWBorderPixel | CWColormap | CWEventMask | CWOverrideRedirect, &attributes);
    result.own = true;
    result.overrideRedirect = attributes.override_redirect == True;

    NameWindow(display, result.window);
    if (!fullScreen && request.geometry) {
        PlaceAsAsked(display, result.window, *request.geometry, placement);
    }
    result.deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, result.window, &result.deleteWindow, 1);
    if (fullScreen) {
        // Asked for before mapping, so that the window manager maps it full
        // screen at once and the first frame already has the screen's size.
        const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
        const Atom full = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
        XChangeProperty(display, result.window, state, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&full), 1);
        XDefineCursor(display, result.window, InvisibleCursor(display, result.window));
    }
    return true;
}

bool AdoptWindow(Display* display, Window window, DrawingWindow& result, std::string& error) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes) == 0) {
        char id[32];
        std::snprintf(id, sizeof id, "0x%lx", window);
        error = std::string("there is no window ") + id + " on this display";
        return false;
    }
    if (attributes.c_class == InputOnly) {
        error = "the window is input-only and cannot be drawn on";
        return false;
    }
    if (!PixelFormatFor(attributes.visual, attributes.depth, result.format, error)) return false;
    XSelectInput(display, window, attributes.your_event_mask | StructureNotifyMask);
    result.window = window;
    result.own = false;
    return true;
}
