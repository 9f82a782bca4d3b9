// GetWindowRect, GetDC, StretchDIBits, TextOutA and ReleaseDC behind the
// display operations. Results other than the window rectangle's are not
// looked at: a row that fails to show is simply not on screen.
#include "saver/gdi_surface.h"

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

}  // namespace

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
    StretchDIBits(AsDc(context), 0, static_cast<int>(y), w, 1, 0, 0, w, 1, pixels, &info,
                  DIB_RGB_COLORS, SRCCOPY);
}

void GdiSurface::PutText(DrawingContext context, int32_t x, int32_t y, const char* text,
                         int length) {
    TextOutA(AsDc(context), x, y, text, length);
}

void GdiSurface::ReleaseContext(DrawingContext context) { ReleaseDC(window, AsDc(context)); }
