// SPDX-License-Identifier: MIT
// The GDI surface in a window of this process: what the window shows after
// a frame is what the core computed, row for row.
#include "saver/gdi_surface.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "core/model/scene.h"
#include "tests/saver/memory_surface.h"
#include "tests/saver/window_pixels.h"

namespace {

// A top-most window of the given size, its client area black.
HWND BlackWindow(int width, int height) {
    HWND window = CreateWindowExA(WS_EX_TOPMOST, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, width,
                                  height, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (window == nullptr) return nullptr;
    UpdateWindow(window);
    HDC dc = GetDC(window);
    RECT client{0, 0, width, height};
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ReleaseDC(window, dc);
    return window;
}

// Renders the scene of `seed` through `surface`; the size the frame took.
SIZE RenderThrough(DisplaySurface& surface, uint32_t seed, uint32_t sphereCount) {
    Scene scene;
    scene.sphereCount = sphereCount;
    scene.Generate(seed);
    scene.Render(surface);
    return {static_cast<LONG>(scene.width), static_cast<LONG>(scene.height)};
}

TEST(GdiSurfaceTest, WindowShowsTheFrameTheCoreComputes) {
    // The size of the preview in the Display control panel.
    constexpr int Width = 152;
    constexpr int Height = 112;
    constexpr uint32_t Seed = 1234567;
    HWND window = BlackWindow(Width, Height);
    ASSERT_NE(window, nullptr);
    GdiSurface surface(window);
    const SIZE size = RenderThrough(surface, Seed, 8);
    EXPECT_EQ(size.cx, Width);
    EXPECT_EQ(size.cy, Height);

    const std::vector<uint32_t> expected = FramePixels(Seed, 8, Width, Height);
    const std::vector<uint32_t> pixels = ReadBack(window, Width, Height);
    ASSERT_EQ(pixels.size(), expected.size());
    // The banner covers the bottom 18 rows from column 5; its glyphs are the
    // system's, so only the rows above it are compared.
    for (int y = 0; y < Height - 18; ++y) {
        SCOPED_TRACE(y);
        for (int x = 0; x < Width; ++x) {
            const size_t i = size_t(y) * Width + size_t(x);
            ASSERT_EQ(pixels[i], expected[i]) << "column " << x;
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

// A monitor's part of the saver's window: its frame is the frame of a window
// of the part's size, banner at the part's bottom left, and nothing of it
// lands outside the part.
TEST(GdiSurfaceTest, FrameOfAPartIsTheFrameOfAWindowOfThePartsSize) {
    constexpr int Width = 120;
    constexpr int Height = 90;
    constexpr FrameView Part{{30, 20, 90, 65}, 0, false};
    constexpr int PartWidth = 60;
    constexpr int PartHeight = 45;
    constexpr uint32_t Seed = 424242;
    HWND window = BlackWindow(Width, Height);
    ASSERT_NE(window, nullptr);
    GdiSurface surface(window, nullptr, nullptr, Part);
    const SIZE size = RenderThrough(surface, Seed, 6);
    EXPECT_EQ(size.cx, PartWidth);
    EXPECT_EQ(size.cy, PartHeight);

    const std::vector<uint32_t> expected = FramePixels(Seed, 6, PartWidth, PartHeight);
    const std::vector<uint32_t> pixels = ReadBack(window, Width, Height);
    int bannerWhite = 0;
    for (int y = 0; y < Height; ++y) {
        for (int x = 0; x < Width; ++x) {
            SCOPED_TRACE(testing::Message() << "pixel " << x << "," << y);
            const uint32_t pixel = pixels[size_t(y) * Width + size_t(x)];
            const int px = x - Part.area.left;
            const int py = y - Part.area.top;
            if (px < 0 || py < 0 || px >= PartWidth || py >= PartHeight) {
                ASSERT_EQ(pixel, 0u) << "drawn outside the part";
            } else if (py < PartHeight - 18 || px < 5) {
                ASSERT_EQ(pixel, expected[size_t(py) * PartWidth + size_t(px)]);
            } else {
                bannerWhite += pixel == 0xFFFFFF;
            }
        }
    }
    EXPECT_GT(bannerWhite, 50) << "no banner at the part's bottom left";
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
