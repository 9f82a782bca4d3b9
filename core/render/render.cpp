// SPDX-License-Identifier: MIT
// Frame rendering: one primary ray per pixel, rows traced on worker threads
// and handed to the display in order as soon as they are packed, and the
// banner with the ray count after each row.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "core/accel/kernel_table.h"
#include "core/accel/sphere_bvh.h"
#include "core/accel/wavefront.h"
#include "core/model/camera.h"
#include "core/model/scene.h"
#include "core/render/display_surface.h"
#include "core/render/frame_row.h"
#include "core/render/row_scheduler.h"
#include "core/util/available_threads.h"

namespace {

constexpr int BannerMargin = 5;
constexpr int BannerRise = 18;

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
    window.PutText(context, BannerMargin, y, text, static_cast<int>(std::strlen(text)));
}

// A worker's scratch memory stays with its thread from frame to frame (it
// goes when the thread ends for idleness). Made afresh for each frame by the
// workers and freed by the frame's thread, it left the allocator's
// per-thread heaps a little larger after every scene, hour after hour.
WavefrontScratch& WorkerScratch() {
    thread_local WavefrontScratch scratch;
    return scratch;
}

// Traces the frame's rows on the workers and shows them, with the banner, in
// order on this thread; fills in the report as it goes.
void TraceRows(Scene& scene, DisplaySurface& window, DrawingContext context, int32_t bottom,
               double t, const RowSchedule& schedule, const SphereBvh* index, ShadeKernel shade,
               RenderReport& report) {
    // Workers read the scene and write only their own row and ray count.
    // With the fast query a row is traced bounce by bounce, its rays found in
    // packets and shaded in SIMD lanes (wavefront.h) in the worker's own
    // scratch memory.
    const TraceRowFunction traceRow = [&scene, index, t, shade](unsigned, uint32_t y,
                                                                uint32_t* pixels) {
        return TraceFrameRow(scene, index, shade, index != nullptr ? &WorkerScratch() : nullptr, y,
                             t, pixels);
    };

    // Rows arrive in order on this thread: the running total after row y is
    // the count a single thread would show (unsigned, so wrapping alike).
    char banner[128];
    const PresentRowFunction presentRow = [&](uint32_t y, const uint32_t* pixels, uint32_t rays) {
        if (scene.width > 0) {
            std::memcpy(scene.rowPixels.get(), pixels, sizeof(uint32_t) * scene.width);
        }
        scene.raysFired += rays;
        window.PutScanline(context, y, scene.width, scene.rowPixels.get());
        std::snprintf(banner, sizeof banner,
                      "A Recursive Sphere Raytracer, by tolven, %u rays fired", scene.raysFired);
        DrawBanner(window, context, bottom, banner);
        report.rows = y + 1;
        report.rays = scene.raysFired;
    };
    report.threads = RunRows(schedule, traceRow, presentRow);
}

}  // namespace

RenderReport Scene::Render(DisplaySurface& window, const RenderOptions& options) {
    RenderReport report;
    WindowRect rect;
    if (!window.QueryWindowRect(rect)) return report;
    height = Extent(rect.top, rect.bottom);
    width = Extent(rect.left, rect.right);

    rowPixels.reset(new (std::nothrow) uint32_t[width]);
    if (!rowPixels) return report;

    DrawingContext context = window.AcquireContext();
    DrawBanner(window, context, rect.bottom, "A Recursive Sphere Raytracer, by tolven");

    const double t = ViewPlaneHalfWidth(fieldOfView);

    RowSchedule schedule;
    schedule.width = width;
    schedule.height = height;
    // No more workers than rows: the rest would have nothing to do.
    const unsigned requested = options.threadCount != 0 ? options.threadCount : AvailableThreads();
    schedule.threads = std::clamp(requested, 1u, std::max(1u, height));
    schedule.stop = options.stop;
    schedule.workerSetup = options.workerSetup;

    // The fast query where it could be built; the straightforward loop (null)
    // on request or when its memory could not be had.
    SphereBvh bvh;
    const SphereBvh* index = nullptr;
    if (!options.straightforward &&
        bvh.Build(*this, schedule.threads, schedule.workerSetup, schedule.stop)) {
        index = &bvh;
    }
    ShadeKernel shade = BestShadeKernel();
    if (options.kernels != nullptr) {
        bvh.packetKernel = options.kernels->findPacket;
        shade = options.kernels->shade;
    }

    // Memory for the two row functions is the last thing the frame asks for;
    // without it the frame ends, as without its scanline buffer.
    try {
        TraceRows(*this, window, context, rect.bottom, t, schedule, index, shade, report);
    } catch (const std::bad_alloc&) {
    }
    window.ReleaseContext(context);
    return report;
}
