// SPDX-License-Identifier: MIT
#include "core/render/frame_row.h"

#include <new>

#include "core/accel/sphere_bvh.h"
#include "core/model/camera.h"
#include "core/model/nearest_hit.h"
#include "core/model/trace_ray.h"

namespace {

// Each channel is clamped at 1.0 and truncated; colours are never negative.
uint32_t PackPixel(const Vector& color) {
    const double red = color.x > 1.0 ? 1.0 : color.x;
    const double green = color.y > 1.0 ? 1.0 : color.y;
    const double blue = color.z > 1.0 ? 1.0 : color.z;
    return static_cast<uint32_t>(255 * blue) + static_cast<uint32_t>(255 * red) * 65536 +
           static_cast<uint32_t>(255 * green) * 256;
}

}  // namespace

uint32_t TraceFrameRow(const Scene& scene, const SphereBvh* index, ShadeKernel shade,
                       WavefrontScratch* scratch, uint32_t y, double t, uint32_t* pixels) {
    if (index != nullptr && scratch != nullptr) {
        try {
            const uint32_t traced = TraceRowWavefront(scene, *index, shade, y, t, *scratch);
            for (uint32_t x = 0; x < scene.width; ++x) {
                pixels[x] =
                    PackPixel(Vector(scratch->pixelX[x], scratch->pixelY[x], scratch->pixelZ[x]));
            }
            return traced;
        } catch (const std::bad_alloc&) {
        }
    }
    uint32_t rays = 0;
    for (uint32_t x = 0; x < scene.width; ++x) {
        Vector direction = PrimaryDirection(x, y, scene.width, scene.height, t);
        direction.Normalize();
        const NearestHit hit = index != nullptr
                                   ? index->Find(scene.eye, direction, nullptr)
                                   : FindNearestHit(scene, scene.eye, direction, nullptr);
        pixels[x] = PackPixel(TraceFromHit(scene, index, scene.eye, direction, hit, rays));
    }
    return rays;
}
