// SPDX-License-Identifier: MIT
// A display surface that keeps a frame's rows in memory, in place of a
// window: what the Windows-side tests compare a window's pixels with.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/model/scene.h"
#include "core/render/display_surface.h"

class MemorySurface final : public DisplaySurface {
  public:
    MemorySurface(uint32_t width, uint32_t height)
        : width(width), pixels(size_t{width} * height, 0) {}
    bool QueryWindowRect(WindowRect& rect) override {
        rect = {0, 0, static_cast<int32_t>(width), static_cast<int32_t>(pixels.size() / width)};
        return true;
    }
    DrawingContext AcquireContext() override { return nullptr; }
    void PutScanline(DrawingContext, uint32_t y, uint32_t w, const uint32_t* row) override {
        std::memcpy(&pixels[size_t{y} * width], row, w * sizeof(uint32_t));
    }
    void PutText(DrawingContext, int32_t, int32_t, const char*, int) override {}
    void ReleaseContext(DrawingContext) override {}

    uint32_t width;
    std::vector<uint32_t> pixels;
};

// The frame of `seed` and `sphereCount` at `width` x `height`.
inline std::vector<uint32_t> FramePixels(uint32_t seed, uint32_t sphereCount, uint32_t width,
                                         uint32_t height) {
    MemorySurface memory(width, height);
    Scene scene;
    scene.sphereCount = sphereCount;
    scene.Generate(seed);
    scene.Render(memory);
    return memory.pixels;
}
