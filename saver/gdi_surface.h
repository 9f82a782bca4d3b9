// The display surface of a Win32 window: the five display operations, each
// one USER or GDI call on the window or its drawing context.
#pragma once

#include <windows.h>

#include <atomic>

#include "core/display_surface.h"

class GdiSurface final : public DisplaySurface {
  public:
    // Once `stop` is set the window may be going: the rectangle is then
    // refused, so no new frame sizes itself from it or draws into it.
    explicit GdiSurface(HWND window, const std::atomic<bool>* stop = nullptr)
        : window(window), stop(stop) {}

    bool QueryWindowRect(WindowRect& rect) override;
    DrawingContext AcquireContext() override;
    void PutScanline(DrawingContext context, uint32_t y, uint32_t width,
                     const uint32_t* pixels) override;
    void PutText(DrawingContext context, int32_t x, int32_t y, const char* text,
                 int length) override;
    void ReleaseContext(DrawingContext context) override;

    HWND window;
    const std::atomic<bool>* stop;
};
