// SPDX-License-Identifier: MIT
// A display surface for timing: a window of a given size that keeps only a
// checksum of the rows it is shown, so that runs can be compared cheaply.
#pragma once

#include <cstdint>

#include "core/render/display_surface.h"

class ChecksumSurface : public DisplaySurface {
  public:
    ChecksumSurface(int32_t width, int32_t height) : width(width), height(height) {}

    bool QueryWindowRect(WindowRect& rect) override {
        rect = {0, 0, width, height};
        return true;
    }
    DrawingContext AcquireContext() override { return this; }
    void PutScanline(DrawingContext, uint32_t y, uint32_t rowWidth,
                     const uint32_t* pixels) override {
        for (uint32_t x = 0; x < rowWidth; ++x) {
            checksum = (checksum ^ (pixels[x] + 0x9e3779b97f4a7c15u * (y + 1))) * 0x100000001b3u;
        }
    }
    void PutText(DrawingContext, int32_t, int32_t, const char*, int) override {}
    void ReleaseContext(DrawingContext) override {}

    uint64_t checksum = 0xcbf29ce484222325u;

  private:
    int32_t width;
    int32_t height;
};
