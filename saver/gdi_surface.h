// SPDX-License-Identifier: MIT
// The display surface of a Win32 window: the five display operations, each
// one USER or GDI call on the window or its drawing context.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <mutex>

#include "core/render/display_surface.h"

// Shared by the thread that draws and the window's own thread. Once Close
// has returned no drawing call is under way and none begins, whatever the
// drawing thread does next. It also keeps how many rows from the top some
// frame has drawn, so that the window's erasing can spare them.
struct DrawingGate {
    void Close() {
        const std::lock_guard lock(mutex);
        closed = true;
    }

    std::mutex mutex;
    bool closed = false;
    uint32_t rowsDrawn = 0;
    RECT banner{};
};

// Fills the part of the client area that no frame has drawn yet (`dc` is
// the window's, clipped to what is to be erased) with the class's
// background; the banner last drawn is spared too.
void EraseUndrawn(DrawingGate& gate, HWND window, HDC dc);

class GdiSurface final : public DisplaySurface {
  public:
    // Once `stop` is set the window may be going: the rectangle is then
    // refused, so no new frame sizes itself from it or draws into it. With
    // a gate, rows and texts are drawn only while it is open.
    explicit GdiSurface(HWND window, const std::atomic<bool>* stop = nullptr,
                        DrawingGate* gate = nullptr)
        : window(window), stop(stop), gate(gate) {}

    bool QueryWindowRect(WindowRect& rect) override;
    DrawingContext AcquireContext() override;
    void PutScanline(DrawingContext context, uint32_t y, uint32_t width,
                     const uint32_t* pixels) override;
    void PutText(DrawingContext context, int32_t x, int32_t y, const char* text,
                 int length) override;
    void ReleaseContext(DrawingContext context) override;

    HWND window;
    const std::atomic<bool>* stop;
    DrawingGate* gate;
};
