#include "tools/render/image_surface.h"

#include <cstddef>

ImageSurface::ImageSurface(uint32_t imageWidth, uint32_t imageHeight, std::FILE* progressStream)
    : width(imageWidth),
      height(imageHeight),
      rgb(size_t{imageWidth} * imageHeight * 3),
      progress(progressStream) {}

bool ImageSurface::QueryWindowRect(WindowRect& rect) {
    rect.left = 0;
    rect.top = 0;
    rect.right = static_cast<int32_t>(width);
    rect.bottom = static_cast<int32_t>(height);
    return true;
}

DrawingContext ImageSurface::AcquireContext() { return this; }

// Pixels are 0x00RRGGBB; the image takes their bytes unchanged.
void ImageSurface::PutScanline(DrawingContext, uint32_t y, uint32_t rowWidth,
                               const uint32_t* pixels) {
    if (y >= height || rowWidth != width) return;
    uint8_t* out = rgb.data() + size_t{y} * width * 3;
    for (uint32_t x = 0; x < width; ++x) {
        const uint32_t pixel = pixels[x];
        *out++ = static_cast<uint8_t>(pixel >> 16);
        *out++ = static_cast<uint8_t>(pixel >> 8);
        *out++ = static_cast<uint8_t>(pixel);
    }
    ++rowsPut;
}

void ImageSurface::PutText(DrawingContext, int32_t, int32_t, const char* text, int length) {
    banner.assign(text, static_cast<size_t>(length));
    if (progress == nullptr) return;
    // Back to the line's start, the text, then clear what a longer one left.
    std::fprintf(progress, "\r%s\033[K", banner.c_str());
    std::fflush(progress);
}

void ImageSurface::ReleaseContext(DrawingContext) {}
