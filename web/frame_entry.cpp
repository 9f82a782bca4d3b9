// SPDX-License-Identifier: MIT
// The page's way into the core: each WebAssembly instance (one per worker)
// holds one frame at a time, generated from its seed and sphere count and
// indexed once, and traces whichever of its rows it is asked for, in any
// order, with the very function Scene::Render traces its rows with.
#include <cstdint>
#include <memory>
#include <new>

#include "core/accel/sphere_bvh.h"
#include "core/accel/wavefront.h"
#include "core/model/camera.h"
#include "core/model/limits.h"
#include "core/model/scene.h"
#include "core/render/frame_row.h"

namespace {

struct Frame {
    Scene scene;
    SphereBvh bvh;
    const SphereBvh* index = nullptr;
    WavefrontScratch scratch;
    double t = 0.0;
};

std::unique_ptr<Frame> Current;

}  // namespace

extern "C" {

// Starts the frame of this seed and count at width x height (each at least
// 1), replacing any earlier one. Returns the address of its row buffer of
// `width` 0x00RRGGBB pixels, or 0 when the memory for it could not be had.
uint32_t* GlintorBeginFrame(uint32_t seed, uint32_t sphereCount, uint32_t width, uint32_t height) {
    Current.reset();
    try {
        auto frame = std::make_unique<Frame>();
        Scene& scene = frame->scene;
        const uint32_t wanted = sphereCount < MaxSphereCount ? sphereCount : MaxSphereCount;
        scene.sphereCount = wanted;
        // Generate falls back to no spheres where their array cannot be had:
        // a different picture, so here a failure.
        scene.Generate(seed);
        if (scene.sphereCount != wanted) return nullptr;
        scene.width = width;
        scene.height = height;
        scene.rowPixels.reset(new (std::nothrow) uint32_t[width]);
        if (!scene.rowPixels) return nullptr;
        // Without the fast query's memory the straightforward loop gives the
        // same pixels, only slower.
        if (frame->bvh.Build(scene)) frame->index = &frame->bvh;
        frame->t = ViewPlaneHalfWidth(scene.fieldOfView);
        Current = std::move(frame);
        return Current->scene.rowPixels.get();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Traces row y (below the frame's height) into the row buffer and returns
// the number of rays it fired.
uint32_t GlintorTraceRow(uint32_t y) {
    Frame& frame = *Current;
    return TraceFrameRow(frame.scene, frame.index, BestShadeKernel(), &frame.scratch, y, frame.t,
                         frame.scene.rowPixels.get());
}

void GlintorEndFrame() { Current.reset(); }
}
