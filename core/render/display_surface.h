// SPDX-License-Identifier: MIT
// The display surface: the only way the core reaches a screen, a window or a
// file. Scene::Render uses exactly these five operations, in this order for
// one frame:
//
//   QueryWindowRect            once, at the start of the frame
//   AcquireContext             once
//   PutText                    the banner, before the first row
//   { PutScanline, PutText }   once per row, top row (0) first
//   ReleaseContext             once, at the end (also when the frame is stopped)
//
// All five are called on the thread that called Scene::Render, never
// concurrently. Pixels are 0x00RRGGBB (blue in the low byte). Rows and text
// points are in the coordinates of the window's client area, origin top-left.
// Except for QueryWindowRect, a failing operation reports nothing and the
// frame goes on regardless.
#pragma once

#include <cstdint>

struct WindowRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// Opaque to the core: whatever the surface uses to draw (an HDC on Windows).
using DrawingContext = void*;

class DisplaySurface {
  public:
    virtual ~DisplaySurface() = default;

    // The window's rectangle in screen coordinates; false when the window is
    // gone, and then the frame is skipped.
    virtual bool QueryWindowRect(WindowRect& rect) = 0;
    virtual DrawingContext AcquireContext() = 0;
    // `width` pixels shown unscaled in columns 0 to width - 1 of row y.
    virtual void PutScanline(DrawingContext context, uint32_t y, uint32_t width,
                             const uint32_t* pixels) = 0;
    // `length` bytes of text, drawn opaquely with its top-left corner at (x, y).
    virtual void PutText(DrawingContext context, int32_t x, int32_t y, const char* text,
                         int length) = 0;
    virtual void ReleaseContext(DrawingContext context) = 0;
};
