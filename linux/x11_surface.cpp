// SPDX-License-Identifier: MIT
// The five display operations with Xlib.
#include "linux/x11_surface.h"

#include <X11/Xutil.h>

#include <bit>

namespace {

constexpr uint32_t RedMask = 0xff0000;
constexpr uint32_t GreenMask = 0x00ff00;
constexpr uint32_t BlueMask = 0x0000ff;
constexpr uint32_t OpaqueAlpha = 0xff000000;
constexpr uint32_t Black = 0x000000;
constexpr uint32_t White = 0xffffff;
// When the server cannot say how tall its default font is: that of "fixed".
constexpr int FallbackAscent = 11;

int DefaultFontAscent(Display* display, GC gc) {
    XFontStruct* font = XQueryFont(display, XGContextFromGC(gc));
    if (font == nullptr) return FallbackAscent;
    const int ascent = font->ascent;
    XFreeFontInfo(nullptr, font, 1);
    return ascent;
}

}  // namespace

bool PixelFormatFor(const Visual* visual, int depth, PixelFormat& format, std::string& error) {
    const bool trueColor = visual != nullptr && visual->c_class == TrueColor;
    if (!trueColor || (depth != 24 && depth != 32) || visual->red_mask != RedMask ||
        visual->green_mask != GreenMask || visual->blue_mask != BlueMask) {
        error = "the window's visual (depth " + std::to_string(depth) +
                (trueColor ? ", TrueColor" : ", not TrueColor") +
                ") is not one glintor can draw on: it needs TrueColor of depth 24 or 32 with "
                "8-bit red, green and blue";
        return false;
    }
    format.depth = depth;
    format.alpha = depth == 32 ? OpaqueAlpha : 0;
    return true;
}

X11Surface::X11Surface(Display* display, Window window, const PixelFormat& format)
    : display_(display),
      window_(window),
      format_(format),
      gc_(XCreateGC(display, window, 0, nullptr)),
      fontAscent_(DefaultFontAscent(display, gc_)) {
    // As on Windows: black text on an opaque white background.
    XSetForeground(display_, gc_, Black | format_.alpha);
    XSetBackground(display_, gc_, White | format_.alpha);
}

X11Surface::~X11Surface() {
    XFreeGC(display_, gc_);
    XFlush(display_);
}

bool X11Surface::QueryWindowRect(WindowRect& rect) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display_, window_, &attributes) == 0) return false;
    // Root coordinates, as the banner's point is taken from the bottom edge
    // on the screen; a window manager's frame is not part of the window.
    int rootX = 0;
    int rootY = 0;
    Window child = 0;
    if (XTranslateCoordinates(display_, window_, attributes.root, 0, 0, &rootX, &rootY, &child) ==
        0) {
        return false;
    }
    rect.left = rootX;
    rect.top = rootY;
    rect.right = rootX + attributes.width;
    rect.bottom = rootY + attributes.height;
    return true;
}

DrawingContext X11Surface::AcquireContext() { return gc_; }

void X11Surface::PutScanline(DrawingContext, uint32_t y, uint32_t width, const uint32_t* pixels) {
    if (width == 0) return;
    const uint32_t* row = pixels;
    if (format_.alpha != 0) {
        opaqueRow_.assign(pixels, pixels + width);
        for (uint32_t& pixel : opaqueRow_) pixel |= format_.alpha;
        row = opaqueRow_.data();
    }

    // One row of 32-bit pixels in this machine's byte order; Xlib converts
    // to the server's order and pixel size if they differ.
    XImage image{};
    image.width = static_cast<int>(width);
    image.height = 1;
    image.format = ZPixmap;
    // Xlib only reads the data of an image it puts.
    image.data = const_cast<char*>(reinterpret_cast<const char*>(row));
    image.byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
    image.bitmap_unit = 32;
    image.bitmap_bit_order = image.byte_order;
    image.bitmap_pad = 32;
    image.depth = format_.depth;
    image.bytes_per_line = static_cast<int>(width) * 4;
    image.bits_per_pixel = 32;
    image.red_mask = RedMask;
    image.green_mask = GreenMask;
    image.blue_mask = BlueMask;
    if (XInitImage(&image) == 0) return;

    XPutImage(display_, window_, gc_, &image, 0, 0, 0, static_cast<int>(y), width, 1);
    // Each row shows as soon as it is computed.
    XFlush(display_);
}

void X11Surface::PutText(DrawingContext, int32_t x, int32_t y, const char* text, int length) {
    // X draws text from its baseline; the banner's point is its top-left.
    XDrawImageString(display_, window_, gc_, x, y + fontAscent_, text, length);
    XFlush(display_);
}

void X11Surface::ReleaseContext(DrawingContext) { XFlush(display_); }
