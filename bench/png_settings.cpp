// SPDX-License-Identifier: MIT
// How libpng's row filters and zlib's levels and strategies trade file size
// against encoding time, on one thread, for a rendered frame (seed 1234, 60
// spheres; the size from the command line, 1920x1080 unless told). The
// render tool's choice is made from this table.
//
//   glintor-bench-png [WIDTHxHEIGHT]
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/model/scene.h"
#include "core/render/display_surface.h"

namespace {

class RgbSurface : public DisplaySurface {
  public:
    RgbSurface(int32_t width, int32_t height) : width(width), height(height) {}
    bool QueryWindowRect(WindowRect& rect) override {
        rect = {0, 0, width, height};
        return true;
    }
    DrawingContext AcquireContext() override { return this; }
    void PutScanline(DrawingContext, uint32_t, uint32_t rowWidth, const uint32_t* pixels) override {
        for (uint32_t x = 0; x < rowWidth; ++x) {
            rgb.push_back(static_cast<uint8_t>(pixels[x] >> 16));
            rgb.push_back(static_cast<uint8_t>(pixels[x] >> 8));
            rgb.push_back(static_cast<uint8_t>(pixels[x]));
        }
    }
    void PutText(DrawingContext, int32_t, int32_t, const char*, int) override {}
    void ReleaseContext(DrawingContext) override {}

    int32_t width;
    int32_t height;
    std::vector<uint8_t> rgb;
};

struct Setting {
    const char* filterName;
    int filters;
    int level;
    const char* strategyName;
    int strategy;
};

void CountBytes(png_structp png, png_bytep, png_size_t length) {
    *static_cast<size_t*>(png_get_io_ptr(png)) += length;
}
void NoFlush(png_structp) {}

// The encoded size, or 0 when libpng failed.
size_t Encode(const RgbSurface& image, const Setting& setting) {
    size_t bytes = 0;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return 0;
    }
    png_set_write_fn(png, &bytes, CountBytes, NoFlush);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, setting.filters);
    png_set_compression_level(png, setting.level);
    png_set_compression_strategy(png, setting.strategy);
    png_set_IHDR(png, info, static_cast<uint32_t>(image.width), static_cast<uint32_t>(image.height),
                 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const size_t stride = size_t(image.width) * 3;
    for (int32_t y = 0; y < image.height; ++y) {
        png_write_row(png, image.rgb.data() + size_t(y) * stride);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    int32_t width = 1920;
    int32_t height = 1080;
    if (argc > 1 && std::sscanf(argv[1], "%dx%d", &width, &height) != 2) {
        std::fprintf(stderr, "usage: glintor-bench-png [WIDTHxHEIGHT]\n");
        return 2;
    }
    Scene scene;
    scene.sphereCount = 60;
    scene.Generate(1234);
    RgbSurface image(width, height);
    scene.Render(image, RenderOptions{});
    const double megabytes = double(image.rgb.size()) / 1e6;

    const Setting settings[] = {
        {"all (libpng's default)", PNG_ALL_FILTERS, 6, "filtered", Z_FILTERED},
        {"all", PNG_ALL_FILTERS, 1, "default", Z_DEFAULT_STRATEGY},
        {"all", PNG_ALL_FILTERS, 3, "filtered", Z_FILTERED},
        {"all", PNG_ALL_FILTERS, 9, "filtered", Z_FILTERED},
        {"all", PNG_ALL_FILTERS, 6, "rle", Z_RLE},
        {"none", PNG_FILTER_NONE, 1, "default", Z_DEFAULT_STRATEGY},
        {"none", PNG_FILTER_NONE, 6, "default", Z_DEFAULT_STRATEGY},
        {"sub", PNG_FILTER_SUB, 1, "default", Z_DEFAULT_STRATEGY},
        {"sub", PNG_FILTER_SUB, 2, "default", Z_DEFAULT_STRATEGY},
        {"sub", PNG_FILTER_SUB, 3, "default", Z_DEFAULT_STRATEGY},
        {"sub", PNG_FILTER_SUB, 4, "default", Z_DEFAULT_STRATEGY},
        {"sub", PNG_FILTER_SUB, 4, "filtered", Z_FILTERED},
        {"sub", PNG_FILTER_SUB, 5, "filtered", Z_FILTERED},
        {"sub", PNG_FILTER_SUB, 6, "default", Z_DEFAULT_STRATEGY},
        {"sub", PNG_FILTER_SUB, 6, "filtered", Z_FILTERED},
        {"sub", PNG_FILTER_SUB, 1, "rle", Z_RLE},
        {"sub", PNG_FILTER_SUB, 1, "huffman only", Z_HUFFMAN_ONLY},
        {"up", PNG_FILTER_UP, 1, "default", Z_DEFAULT_STRATEGY},
        {"up", PNG_FILTER_UP, 3, "default", Z_DEFAULT_STRATEGY},
        {"up", PNG_FILTER_UP, 6, "filtered", Z_FILTERED},
        {"up", PNG_FILTER_UP, 1, "rle", Z_RLE},
        {"average", PNG_FILTER_AVG, 1, "default", Z_DEFAULT_STRATEGY},
        {"average", PNG_FILTER_AVG, 6, "filtered", Z_FILTERED},
        {"paeth", PNG_FILTER_PAETH, 1, "default", Z_DEFAULT_STRATEGY},
        {"paeth", PNG_FILTER_PAETH, 6, "filtered", Z_FILTERED},
        {"paeth", PNG_FILTER_PAETH, 1, "rle", Z_RLE},
    };
    std::printf("# %dx%d, %.1f MB of pixels, one thread, best of 3 runs\n", width, height,
                megabytes);
    std::printf(
        "| filter | zlib level | strategy | bytes | ms | MB/s |\n|---|---|---|---|---|---|\n");
    for (const Setting& setting : settings) {
        double best = 1e30;
        size_t bytes = 0;
        for (int run = 0; run < 3; ++run) {
            const auto start = std::chrono::steady_clock::now();
            bytes = Encode(image, setting);
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            best = std::min(best, took.count());
        }
        std::printf("| %s | %d | %s | %zu | %.0f | %.0f |\n", setting.filterName, setting.level,
                    setting.strategyName, bytes, best * 1e3, megabytes / best);
        std::fflush(stdout);
    }
    return 0;
}
