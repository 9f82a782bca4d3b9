// The display surface of glintor-render: each scanline goes into an 8-bit RGB
// image in memory, and each banner to the terminal as a progress line.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/render/display_surface.h"

class ImageSurface : public DisplaySurface {
  public:
    // `progress`: where to show the banner as one line updated in place (a
    // terminal), or null to show nothing while the frame runs.
    ImageSurface(uint32_t width, uint32_t height, std::FILE* progress);

    bool QueryWindowRect(WindowRect& rect) override;
    DrawingContext AcquireContext() override;
    void PutScanline(DrawingContext context, uint32_t y, uint32_t width,
                     const uint32_t* pixels) override;
    void PutText(DrawingContext context, int32_t x, int32_t y, const char* text,
                 int length) override;
    void ReleaseContext(DrawingContext context) override;

    uint32_t width;
    uint32_t height;
    // Row after row, three bytes per pixel: red, green, blue.
    std::vector<uint8_t> rgb;
    uint32_t rowsPut = 0;
    // The banner as last drawn.
    std::string banner;

  private:
    std::FILE* progress;
};
