// SPDX-License-Identifier: MIT
// GetWindowRect, GetDC, StretchDIBits, TextOutA and ReleaseDC behind the
// display operations. Results other than the window rectangle's are not
// looked at: a row that fails to show is simply not on screen.
#include "saver/gdi_surface.h"

#include <algorithm>
#include <climits>

namespace {

HDC AsDc(DrawingContext context) { return static_cast<HDC>(context); }

// One row of 32-bit pixels, top-down, uncompressed: it takes no colour table.
BITMAPINFO RowBitmapInfo(uint32_t width) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = static_cast<LONG>(width);
    info.bmiHeader.biHeight = -1;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    info.bmiHeader.biSizeImage = 0;
    info.bmiHeader.biXPelsPerMeter = 1;
    info.bmiHeader.biYPelsPerMeter = 1;
    info.bmiHeader.biClrUsed = 0;
    info.bmiHeader.biClrImportant = 0;
    return info;
}

// The gate's record of a surface's part, when it has one.
DrawnPart* PartOf(DrawingGate* gate, size_t part) {
    if (gate == nullptr || part >= gate->parts.size()) return nullptr;
    return &gate->parts[part];
}

// Draws unless the gate is closed. The gate is held until the drawing has
// reached the device (GDI may batch it), so that an erase, which holds the
// gate too, comes wholly before or wholly after it.
template <typename Draw>
void ThroughGate(DrawingGate* gate, const Draw& draw) {
    if (gate == nullptr) {
        draw();
        return;
    }
    const std::lock_guard lock(gate->mutex);
    if (gate->closed) return;
    draw();
    GdiFlush();
}

}  // namespace

void EraseUndrawn(DrawingGate& gate, HWND window, HDC dc) {
    RECT client;
    if (!GetClientRect(window, &client)) return;
    auto brush = reinterpret_cast<HBRUSH>(GetClassLongPtrA(window, GCLP_HBRBACKGROUND));
    if (brush == nullptr) brush = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    const std::lock_guard lock(gate.mutex);
    const int saved = SaveDC(dc);
    for (const DrawnPart& drawn : gate.parts) {
        const RECT& area = drawn.area;
        const auto rowsEnd = static_cast<LONG>(std::min<int64_t>(
            int64_t{area.top} + std::min<uint32_t>(drawn.rowsDrawn, INT_MAX), area.bottom));
        ExcludeClipRect(dc, area.left, area.top, area.right, rowsEnd);
        ExcludeClipRect(dc, drawn.banner.left, drawn.banner.top, drawn.banner.right,
                        drawn.banner.bottom);
    }
    FillRect(dc, &client, brush);
    RestoreDC(dc, saved);
    GdiFlush();
}

bool GdiSurface::QueryWindowRect(WindowRect& rect) {
    RECT r;
    if (stop != nullptr && stop->load()) return false;
    if (!GetWindowRect(window, &r)) return false;
    if (view.wholeWindow) {
        rect = {r.left, r.top, r.right, r.bottom};
    } else {
        // The part as a window of its own: the banner at its bottom left.
        rect = {0, 0, view.area.right - view.area.left, view.area.bottom - view.area.top};
    }
    return true;
}

DrawingContext GdiSurface::AcquireContext() {
    HDC dc = GetDC(window);
    // A banner wider than a small monitor stays on it. The window's common
    // context gets its clipping back when it is released.
    if (dc != nullptr && !view.wholeWindow) {
        IntersectClipRect(dc, view.area.left, view.area.top, view.area.right, view.area.bottom);
    }
    return dc;
}

void GdiSurface::PutScanline(DrawingContext context, uint32_t y, uint32_t width,
                             const uint32_t* pixels) {
    const BITMAPINFO info = RowBitmapInfo(width);
    const auto w = static_cast<int>(width);
    const int row = view.wholeWindow ? static_cast<int>(y) : view.area.top + static_cast<int>(y);
    const int left = view.wholeWindow ? 0 : view.area.left;
    ThroughGate(gate, [&] {
        StretchDIBits(AsDc(context), left, row, w, 1, 0, 0, w, 1, pixels, &info, DIB_RGB_COLORS,
                      SRCCOPY);
        if (DrawnPart* drawn = PartOf(gate, part)) {
            drawn->rowsDrawn = std::max(drawn->rowsDrawn, y + 1);
        }
    });
}

void GdiSurface::PutText(DrawingContext context, int32_t x, int32_t y, const char* text,
                         int length) {
    if (!view.wholeWindow) {
        x += view.area.left;
        y += view.area.top;
    }
    ThroughGate(gate, [&] {
        TextOutA(AsDc(context), x, y, text, length);
        SIZE size;
        DrawnPart* drawn = PartOf(gate, part);
        if (drawn != nullptr && GetTextExtentPoint32A(AsDc(context), text, length, &size)) {
            drawn->banner = {x, y, x + size.cx, y + size.cy};
        }
    });
}

void GdiSurface::ReleaseContext(DrawingContext context) { ReleaseDC(window, AsDc(context)); }
