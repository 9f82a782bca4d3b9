// SPDX-License-Identifier: MIT
// The display surface on X11: the five display operations on one window,
// through a display connection that only the render thread uses (Xlib
// connections must not be shared between threads without locking, and the
// main thread keeps its own for events).
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/render/display_surface.h"

// How 0x00RRGGBB pixels reach a window of a given visual: they are sent as
// they are, with the alpha byte set on 32-bit (ARGB) visuals so that a
// compositor shows them opaque. Only TrueColor visuals of depth 24 or 32 with
// 8-bit red, green and blue at bits 16, 8 and 0 qualify.
struct PixelFormat {
    int depth = 0;
    uint32_t alpha = 0;  // ORed into every pixel
};

// The format for `visual` at `depth`, or an error message saying why glintor
// cannot draw there.
bool PixelFormatFor(const Visual* visual, int depth, PixelFormat& format, std::string& error);

class X11Surface final : public DisplaySurface {
  public:
    // `display` stays owned by the caller; `format` is PixelFormatFor's
    // answer for the window's visual.
    X11Surface(Display* display, Window window, const PixelFormat& format);
    ~X11Surface() override;
    X11Surface(const X11Surface&) = delete;
    X11Surface& operator=(const X11Surface&) = delete;

    // The window's inside, in root-window coordinates, as it is now.
    bool QueryWindowRect(WindowRect& rect) override;
    DrawingContext AcquireContext() override;
    void PutScanline(DrawingContext context, uint32_t y, uint32_t width,
                     const uint32_t* pixels) override;
    // Black on white, opaque, the text's top-left corner at (x, y).
    void PutText(DrawingContext context, int32_t x, int32_t y, const char* text,
                 int length) override;
    void ReleaseContext(DrawingContext context) override;

  private:
    Display* display_;
    Window window_;
    PixelFormat format_;
    GC gc_;
    int fontAscent_;
    std::vector<uint32_t> opaqueRow_;  // the row with alpha set, for 32-bit visuals
};
