// SPDX-License-Identifier: MIT
// A row's rays traced bounce by bounce: all primary rays first, then all
// their reflections, and so on, so that the shading of a bounce runs in SIMD
// lanes. Each lane performs the very operations of TraceFromHit (trace.cpp)
// in the same order, without fused multiply-add, and the colours are folded
// back from the deepest bounce exactly as the recursion adds them, so every
// pixel and every ray count is that of Scene::Trace.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/model/scene.h"

struct SphereBvh;

// One bounce's hit rays as the shading kernels take them: plain pointers, so
// that the kernels compiled for other instruction sets call no shared inline
// code (see simd/lanes.h).
struct ShadeBatch {
    uint32_t count;
    // Where hit h's ray is in the arrays below; each of those rays hits.
    const uint32_t* ray;
    const double* originX;
    const double* originY;
    const double* originZ;
    const double* directionX;
    const double* directionY;
    const double* directionZ;
    const double* distance;
    // Index in `spheres` of each ray's hit.
    const uint32_t* sphere;
    const Sphere* spheres;
    const Light* lights;
    uint32_t lightCount;
    double ambient[3];
    // Out: the colour of the lights and the ambient term, the hit point and
    // the reflected direction (normalised), per hit.
    double* colorX;
    double* colorY;
    double* colorZ;
    double* pointX;
    double* pointY;
    double* pointZ;
    double* reflectedX;
    double* reflectedY;
    double* reflectedZ;
};

using ShadeKernel = void (*)(const ShadeBatch&);

// The kernel of this processor's instruction set (kernel_table.h); the same
// bits from each.
ShadeKernel BestShadeKernel();
void ShadeAvx2(const ShadeBatch& batch);
void ShadeSse2(const ShadeBatch& batch);
void ShadePortable(const ShadeBatch& batch);
// Only in WebAssembly builds with SIMD, whose front end picks it.
void ShadeWasmSimd(const ShadeBatch& batch);

// The most rays, all bounces together, that a span keeps; a reflection
// beyond it is traced on by the recursion (TraceRay), which gives the same
// bits. Between facing mirrors a span would otherwise hold up to
// MaxTraceDepth rays a pixel, and each worker's memory would creep up to that
// record over hours of scenes.
inline constexpr size_t WavefrontRayBudget = 2048;

// One span's rays of all bounces, bounce after bounce, the first being the
// primary rays pixel by pixel; and one bounce's hits. Fixed arrays, so that a
// worker's memory for a span never grows and the driver indexes them without
// bounds bookkeeping.
struct SpanRays {
    double originX[WavefrontRayBudget], originY[WavefrontRayBudget], originZ[WavefrontRayBudget];
    double directionX[WavefrontRayBudget], directionY[WavefrontRayBudget],
        directionZ[WavefrontRayBudget];
    double distance[WavefrontRayBudget];
    uint32_t sphere[WavefrontRayBudget];  // the hit, NoSphere for a miss
    uint32_t parent[WavefrontRayBudget];  // the ray this one reflects, NoSphere for a primary
    double colorX[WavefrontRayBudget], colorY[WavefrontRayBudget], colorZ[WavefrontRayBudget];
    // One bounce's hits: their rays and their shading.
    uint32_t hitRay[WavefrontRayBudget];
    double shadeX[WavefrontRayBudget], shadeY[WavefrontRayBudget], shadeZ[WavefrontRayBudget];
    // The hit points and reflections of a bounce whose reflections do not
    // all fit in the span as rays; otherwise the shading writes them as the
    // next bounce's origins and directions directly.
    double pointX[WavefrontRayBudget], pointY[WavefrontRayBudget], pointZ[WavefrontRayBudget];
    double reflectedX[WavefrontRayBudget], reflectedY[WavefrontRayBudget],
        reflectedZ[WavefrontRayBudget];
};

// Per-worker memory: one span's rays, allocated on first use and kept, and
// the row's pixels.
struct WavefrontScratch {
    std::unique_ptr<SpanRays> span;
    std::vector<double> pixelX, pixelY, pixelZ;
};

// Traces row y of the frame (t = ViewPlaneHalfWidth) and leaves each pixel's
// colour, as Scene::Trace gives it for the pixel's primary ray, in
// scratch.pixelX/Y/Z[0, width). Rays ask `index` (built for this scene) in
// packets of nearby rays. Returns the number of Trace calls. Throws
// std::bad_alloc when the scratch memory cannot be had.
uint32_t TraceRowWavefront(const Scene& scene, const SphereBvh& index, ShadeKernel kernel,
                           uint32_t y, double t, WavefrontScratch& scratch);
