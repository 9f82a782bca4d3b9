// SPDX-License-Identifier: MIT
#include "tools/render/image_surface.h"

#include "tools/render/closed_output.h"

ImageSurface::ImageSurface(uint32_t imageWidth, uint32_t imageHeight, PngStream& encoder,
                           std::atomic<bool>& stopFlag, std::FILE* progressStream, int watched)
    : width(imageWidth),
      height(imageHeight),
      png(encoder),
      stop(stopFlag),
      progress(progressStream),
      watchedOutput(watched) {}

bool ImageSurface::QueryWindowRect(WindowRect& rect) {
    rect.left = 0;
    rect.top = 0;
    rect.right = static_cast<int32_t>(width);
    rect.bottom = static_cast<int32_t>(height);
    return true;
}

DrawingContext ImageSurface::AcquireContext() { return this; }

// The core shows rows top to bottom, each once, so the encoder takes them as
// they come; any other row would be a fault and is not taken, leaving the
// image short of rows.
void ImageSurface::PutScanline(DrawingContext, uint32_t y, uint32_t rowWidth,
                               const uint32_t* pixels) {
    if (y != rowsPut || y >= height || rowWidth != width) return;
    png.AddRow(pixels);
    ++rowsPut;
    if (png.Failed()) stop = true;
    if (watchedOutput >= 0 && ReaderHasGone(watchedOutput)) {
        readerGone = true;
        stop = true;
    }
}

void ImageSurface::PutText(DrawingContext, int32_t, int32_t, const char* text, int length) {
    banner.assign(text, static_cast<size_t>(length));
    if (progress == nullptr) return;
    // Back to the line's start, the text, then clear what a longer one left.
    std::fprintf(progress, "\r%s\033[K", banner.c_str());
    std::fflush(progress);
}

void ImageSurface::ReleaseContext(DrawingContext) {}
