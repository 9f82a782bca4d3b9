// SPDX-License-Identifier: MIT
// The GDI surface in a window of this process: what the window shows after
// a frame is what the core computed, row for row.
#include "saver/gdi_surface.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/model/scene.h"
#include "tests/saver/window_pixels.h"

namespace {

// Keeps the frame's rows, in place of a window.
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

TEST(GdiSurfaceTest, WindowShowsTheFrameTheCoreComputes) {
    // The size of the preview in the Display control panel.
    constexpr int Width = 152;
    constexpr int Height = 112;
    constexpr uint32_t Seed = 1234567;
    HWND window = CreateWindowExA(WS_EX_TOPMOST, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, Width,
                                  Height, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    UpdateWindow(window);

    GdiSurface surface(window);
    Scene shown;
    shown.sphereCount = 8;
    shown.Generate(Seed);
    shown.Render(surface);
    EXPECT_EQ(shown.width, uint32_t{Width});
    EXPECT_EQ(shown.height, uint32_t{Height});

    MemorySurface memory(Width, Height);
    Scene expected;
    expected.sphereCount = 8;
    expected.Generate(Seed);
    expected.Render(memory);

    const std::vector<uint32_t> pixels = ReadBack(window, Width, Height);
    ASSERT_EQ(pixels.size(), memory.pixels.size());
    // The banner covers the bottom 18 rows from column 5; its glyphs are the
    // system's, so only the rows above it are compared.
    for (int y = 0; y < Height - 18; ++y) {
        SCOPED_TRACE(y);
        for (int x = 0; x < Width; ++x) {
            const size_t i = size_t(y) * Width + size_t(x);
            ASSERT_EQ(pixels[i], memory.pixels[i]) << "column " << x;
        }
    }
    // The banner: drawn opaquely in the context's defaults, black on white.
    int white = 0;
    for (int y = Height - 18; y < Height; ++y) {
        for (int x = 5; x < Width; ++x) white += pixels[size_t(y) * Width + size_t(x)] == 0xFFFFFF;
    }
    EXPECT_GT(white, 100);
    DestroyWindow(window);
}

TEST(GdiSurfaceTest, StoppedSurfaceRefusesTheWindowSoNoFrameStarts) {
    HWND window = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 40, 30, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    std::atomic<bool> stop{false};
    GdiSurface surface(window, &stop);
    WindowRect rect;
    EXPECT_TRUE(surface.QueryWindowRect(rect));
    EXPECT_EQ(rect.right - rect.left, 40);
    stop = true;
    EXPECT_FALSE(surface.QueryWindowRect(rect));
    DestroyWindow(window);
    GdiSurface destroyed(window);
    EXPECT_FALSE(destroyed.QueryWindowRect(rect));
}

}  // namespace
