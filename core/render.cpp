// Frame rendering: one primary ray per pixel, rows handed to the display as
// soon as they are packed, and the banner with the ray count after each row.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/camera.h"
#include "core/display_surface.h"
#include "core/scene.h"

namespace {

constexpr int BannerMargin = 5;
constexpr int BannerRise = 18;

// Each channel is clamped at 1.0 and truncated; colours are never negative.
uint32_t PackPixel(const Vector& color) {
    const double red = color.x > 1.0 ? 1.0 : color.x;
    const double green = color.y > 1.0 ? 1.0 : color.y;
    const double blue = color.z > 1.0 ? 1.0 : color.z;
    return static_cast<uint32_t>(255 * blue) + static_cast<uint32_t>(255 * red) * 65536 +
           static_cast<uint32_t>(255 * green) * 256;
}

// A rectangle whose far edge lies before its near one has no area; working in
// 64 bits keeps the difference of any two 32-bit edges exact.
uint32_t Extent(int32_t from, int32_t to) {
    const int64_t extent = static_cast<int64_t>(to) - from;
    return extent > 0 ? static_cast<uint32_t>(std::min<int64_t>(extent, UINT32_MAX)) : 0;
}

void DrawBanner(DisplaySurface& window, DrawingContext context, int32_t bottom, const char* text) {
    // Wraps (C++20 conversion) rather than overflowing for a rectangle at the
    // very top of the coordinate range.
    const auto y = static_cast<int32_t>(static_cast<int64_t>(bottom) - BannerRise);
    window.PutText(context, BannerMargin, y, text,
                   static_cast<int>(std::strlen(text)));
}

}  // namespace

void Scene::Render(DisplaySurface& window, const RenderOptions& options) {
    WindowRect rect;
    if (!window.QueryWindowRect(rect)) return;
    height = Extent(rect.top, rect.bottom);
    width = Extent(rect.left, rect.right);

    rowPixels.reset(new (std::nothrow) uint32_t[width]);
    if (!rowPixels) return;

    DrawingContext context = window.AcquireContext();
    DrawBanner(window, context, rect.bottom, "A Recursive Sphere Raytracer, by tolven");

    const double t = ViewPlaneHalfWidth(fieldOfView);
    char banner[128];
    for (uint32_t y = 0; y < height; ++y) {
        if (options.stop != nullptr && options.stop->load()) break;
        for (uint32_t x = 0; x < width; ++x) {
            Vector direction = PrimaryDirection(x, y, width, height, t);
            direction.Normalize();
            rowPixels[x] = PackPixel(Trace(eye, direction, nullptr));
        }
        window.PutScanline(context, y, width, rowPixels.get());
        std::snprintf(banner, sizeof banner, "A Recursive Sphere Raytracer, by tolven, %u rays fired",
                      raysFired);
        DrawBanner(window, context, rect.bottom, banner);
    }
    window.ReleaseContext(context);
}
