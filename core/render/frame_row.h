// SPDX-License-Identifier: MIT
// One row of a frame, traced and packed exactly as Scene::Render shows it:
// for front ends that hand the rows of a frame out themselves (the web
// page's workers) and for Render's own workers.
#pragma once

#include <cstdint>

#include "core/accel/wavefront.h"
#include "core/model/scene.h"

struct SphereBvh;

// Fills row y (t = ViewPlaneHalfWidth) of the scene's width x height frame
// with packed 0x00RRGGBB pixels and returns the number of Trace calls it
// made. With an index and scratch memory the row is traced bounce by bounce
// (wavefront.h); without either, or where the scratch cannot grow, ray by ray,
// with the same result. The scene is only read.
uint32_t TraceFrameRow(const Scene& scene, const SphereBvh* index, ShadeKernel shade,
                       WavefrontScratch* scratch, uint32_t y, double t, uint32_t* pixels);
