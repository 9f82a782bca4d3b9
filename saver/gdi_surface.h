// SPDX-License-Identifier: MIT
// The display surface of a Win32 window: the five display operations, each
// one USER or GDI call on the window or its drawing context. A surface
// draws its frames into the whole window, or into one part of it (a
// monitor's) as if that part were a window of its own.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "core/render/display_surface.h"
#include "saver/monitor_layout.h"

// What frames have drawn into one part of the window, in client coordinates.
struct DrawnPart {
    RECT area{};
    // Rows from the area's top down that some frame has drawn.
    uint32_t rowsDrawn = 0;
    // The banner last drawn.
    RECT banner{};
};

// Shared by the thread that draws and the window's own thread. Once Close
// has returned no drawing call is under way and none begins, whatever the
// drawing thread does next. It also keeps what the frames have drawn, so
// that the window's erasing can spare it.
struct DrawingGate {
    void Close() {
        const std::lock_guard lock(mutex);
        closed = true;
    }
    // A new layout of frames: nothing drawn in its parts yet.
    void Reset(std::vector<DrawnPart> newParts) {
        const std::lock_guard lock(mutex);
        parts = std::move(newParts);
    }

    std::mutex mutex;
    bool closed = false;
    std::vector<DrawnPart> parts;
};

// Fills the part of the client area that no frame has drawn yet (`dc` is
// the window's, clipped to what is to be erased) with the class's
// background; the banners last drawn are spared too.
void EraseUndrawn(DrawingGate& gate, HWND window, HDC dc);

class GdiSurface final : public DisplaySurface {
  public:
    // Once `stop` is set the window may be going: the rectangle is then
    // refused, so no new frame sizes itself from it or draws into it. With
    // a gate, rows and texts are drawn only while it is open, and noted in
    // its part `part`. The view says where in the window the frames go; by
    // default the whole window.
    explicit GdiSurface(HWND window, const std::atomic<bool>* stop = nullptr,
                        DrawingGate* gate = nullptr, const FrameView& view = {{}, 0, true},
                        size_t part = 0)
        : window(window), stop(stop), gate(gate), view(view), part(part) {}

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
    FrameView view;
    size_t part;
};
