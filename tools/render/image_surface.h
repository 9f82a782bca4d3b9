// SPDX-License-Identifier: MIT
// The display surface of glintor-render: each scanline goes to the PNG
// encoder as it comes, and each banner to the terminal as a progress line.
// After each row it looks whether the reader of standard output has gone.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/render/display_surface.h"
#include "tools/render/png_stream.h"

class ImageSurface : public DisplaySurface {
  public:
    // `progress`: where to show the banner as one line updated in place (a
    // terminal), or null to show nothing while the frame runs. `stop` is
    // raised when the image can no longer be written, or when the reader of
    // `watchedOutput` (a pipe or socket; -1 for none) has gone, to end the
    // frame.
    ImageSurface(uint32_t width, uint32_t height, PngStream& png, std::atomic<bool>& stop,
                 std::FILE* progress, int watchedOutput);

    bool QueryWindowRect(WindowRect& rect) override;
    DrawingContext AcquireContext() override;
    void PutScanline(DrawingContext context, uint32_t y, uint32_t width,
                     const uint32_t* pixels) override;
    void PutText(DrawingContext context, int32_t x, int32_t y, const char* text,
                 int length) override;
    void ReleaseContext(DrawingContext context) override;

    uint32_t width;
    uint32_t height;
    // Rows taken, all in order from the top.
    uint32_t rowsPut = 0;
    // The banner as last drawn.
    std::string banner;
    // Whether the frame ended because the watched output's reader had gone.
    bool readerGone = false;

  private:
    PngStream& png;
    std::atomic<bool>& stop;
    std::FILE* progress;
    int watchedOutput;
};
