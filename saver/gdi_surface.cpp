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
    RECT undrawn;
    if (!GetClientRect(window, &undrawn)) return;
    auto brush = reinterpret_cast<HBRUSH>(GetClassLongPtrA(window, GCLP_HBRBACKGROUND));
    if (brush == nullptr) brush = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    const std::lock_guard lock(gate.mutex);
    undrawn.top =
        std::max(undrawn.top, static_cast<LONG>(std::min<uint32_t>(gate.rowsDrawn, INT_MAX)));
    const int saved = SaveDC(dc);
    ExcludeClipRect(dc, gate.banner.left, gate.banner.top, gate.banner.right, gate.banner.bottom);
    FillRect(dc, &undrawn, brush);
    RestoreDC(dc, saved);
    GdiFlush();
}

bool GdiSurface::QueryWindowRect(WindowRect& rect) {
    RECT r;
    if (stop != nullptr && stop->load()) return false;
    if (!GetWindowRect(window, &r)) return false;
    rect = {r.left, r.top, r.right, r.bottom};
    return true;
}

DrawingContext GdiSurface::AcquireContext() { return GetDC(window); }

void GdiSurface::PutScanline(DrawingContext context, uint32_t y, uint32_t width,
                             const uint32_t* pixels) {
    const BITMAPINFO info = RowBitmapInfo(width);
    const auto w = static_cast<int>(width);
    ThroughGate(gate, [&] {
        StretchDIBits(AsDc(context), 0, static_cast<int>(y), w, 1, 0, 0, w, 1, pixels, &info,
                      DIB_RGB_COLORS, SRCCOPY);
        if (gate != nullptr) gate->rowsDrawn = std::max(gate->rowsDrawn, y + 1);
    });
}

void GdiSurface::PutText(DrawingContext context, int32_t x, int32_t y, const char* text,
                         int length) {
    ThroughGate(gate, [&] {
        TextOutA(AsDc(context), x, y, text, length);
        SIZE size;
        if (gate != nullptr && GetTextExtentPoint32A(AsDc(context), text, length, &size)) {
            gate->banner = {x, y, x + size.cx, y + size.cy};
        }
    });
}

void GdiSurface::ReleaseContext(DrawingContext context) { ReleaseDC(window, AsDc(context)); }
