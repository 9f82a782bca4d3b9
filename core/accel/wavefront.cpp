// SPDX-License-Identifier: MIT
// The row driver of the wavefront: the nearest hits of a bounce in packets of
// neighbouring rays (the fast query), their shading in SIMD lanes, their
// reflections as the next bounce, and the colours folded back from the
// deepest bounce.
#include "core/accel/wavefront.h"

#include <array>

#include "core/accel/sphere_bvh.h"
#include "core/model/camera.h"
#include "core/model/scene.h"
#include "core/model/shading.h"
#include "core/model/trace_ray.h"

namespace {

// A row is traced a span of pixels at a time: the rays of all bounces of a
// span stay in the cache, and a worker's memory is the same for any width.
constexpr uint32_t SpanPixels = 256;

// 0, 1, ..., SpanPixels - 1 as doubles: a span's columns are its first column
// plus these, exactly (integers below 2^53), and unlike a running sum of 1.0
// the compiler may add them in vector registers.
constexpr std::array<double, SpanPixels> ColumnOffsets = [] {
    std::array<double, SpanPixels> offsets{};
    for (uint32_t i = 0; i < SpanPixels; ++i) offsets[i] = i;
    return offsets;
}();

// Rays close enough in origin and direction to share one walk of the cone
// tree: one farther apart would widen the packet's cone for all of them.
constexpr double PacketCosine = 0.95;
constexpr double PacketSpread = 9.0;  // squared distance between origins

bool Coherent(const SpanRays& s, size_t first, size_t j) {
    const double dot =
        (s.directionX[j] * s.directionX[first] + s.directionY[j] * s.directionY[first]) +
        s.directionZ[j] * s.directionZ[first];
    const double x = s.originX[j] - s.originX[first];
    const double y = s.originY[j] - s.originY[first];
    const double z = s.originZ[j] - s.originZ[first];
    return dot >= PacketCosine && (x * x + y * y) + z * z <= PacketSpread;
}

// The primary rays of pixels [from, to) of row y, as PrimaryDirection and
// Normalize make them, in a loop plain enough for the compiler to run in
// vector registers.
void AddPrimaryRays(const Scene& scene, uint32_t y, double t, uint32_t from, uint32_t to,
                    SpanRays& s) {
    const double w = static_cast<double>(scene.width);
    const double vertical =
        PrimaryVertical(static_cast<double>(y), w, static_cast<double>(scene.height), t);
    const Vector eye = scene.eye;
    const uint32_t count = to - from;
    const double first = static_cast<double>(from);
    for (uint32_t i = 0; i < count; ++i) {
        Vector direction(PrimaryHorizontal(first + ColumnOffsets[i], w, t), vertical, 1.0);
        direction.Normalize();
        s.directionX[i] = direction.x;
        s.directionY[i] = direction.y;
        s.directionZ[i] = direction.z;
        s.originX[i] = eye.x;
        s.originY[i] = eye.y;
        s.originZ[i] = eye.z;
        s.parent[i] = NoSphere;
    }
}

// Pixels [from, to) of row y, leaving their colours in s.colorX/Y/Z[0, to - from).
uint32_t TraceSpan(const Scene& scene, const SphereBvh& index, ShadeKernel kernel, uint32_t y,
                   double t, uint32_t from, uint32_t to, SpanRays& s) {
    const uint32_t width = to - from;
    AddPrimaryRays(scene, y, t, from, to, s);

    ShadeBatch batch{};
    batch.ray = s.hitRay;
    batch.originX = s.originX;
    batch.originY = s.originY;
    batch.originZ = s.originZ;
    batch.directionX = s.directionX;
    batch.directionY = s.directionY;
    batch.directionZ = s.directionZ;
    batch.distance = s.distance;
    batch.sphere = s.sphere;
    batch.spheres = scene.spheres.get();
    batch.lights = scene.lights.get();
    batch.lightCount = scene.lightCount;
    batch.ambient[0] = scene.ambient.x;
    batch.ambient[1] = scene.ambient.y;
    batch.ambient[2] = scene.ambient.z;
    batch.colorX = s.shadeX;
    batch.colorY = s.shadeY;
    batch.colorZ = s.shadeZ;

    uint32_t rays = 0;
    // The Trace calls active on this thread when the span's first ray would
    // be traced; the depth of a bounce counts from it, as the recursion does.
    uint32_t depth = TraceDepth + 1;
    size_t begin = 0;
    size_t end = width;
    while (begin < end) {
        // Nearest hits: the primary rays exclude nothing, a reflection the
        // sphere it leaves.
        size_t hits = 0;
        for (size_t j = begin; j < end;) {
            BvhRay packet[MaxPacketRays];
            BvhHit found[MaxPacketRays];
            uint32_t count = 0;
            const size_t first = j;
            // Neighbouring rays, as long as they start close together and
            // point nearly the same way as the first.
            for (; j < end && count < MaxPacketRays; ++j) {
                if (count > 0 && !Coherent(s, first, j)) break;
                BvhRay& ray = packet[count++];
                ray.origin[0] = s.originX[j];
                ray.origin[1] = s.originY[j];
                ray.origin[2] = s.originZ[j];
                ray.direction[0] = s.directionX[j];
                ray.direction[1] = s.directionY[j];
                ray.direction[2] = s.directionZ[j];
                ray.exclude = s.parent[j] == NoSphere ? NoSphere : s.sphere[s.parent[j]];
            }
            index.FindPacket(packet, count, found);
            rays += count;
            for (uint32_t i = 0; i < count; ++i) {
                const auto ray = static_cast<uint32_t>(first + i);
                s.distance[ray] = found[i].distance;
                s.sphere[ray] = found[i].index;
                if (found[i].index == NoSphere) {
                    s.colorX[ray] = MissGrey;
                    s.colorY[ray] = MissGrey;
                    s.colorZ[ray] = MissGrey;
                } else {
                    s.hitRay[hits++] = ray;
                }
            }
        }

        // Where every reflection fits, the shading writes them straight into
        // the next bounce's place, hit h's at end + h.
        const bool inPlace = end + hits <= WavefrontRayBudget;
        if (hits > 0) {
            batch.count = static_cast<uint32_t>(hits);
            batch.pointX = inPlace ? s.originX + end : s.pointX;
            batch.pointY = inPlace ? s.originY + end : s.pointY;
            batch.pointZ = inPlace ? s.originZ + end : s.pointZ;
            batch.reflectedX = inPlace ? s.directionX + end : s.reflectedX;
            batch.reflectedY = inPlace ? s.directionY + end : s.reflectedY;
            batch.reflectedZ = inPlace ? s.directionZ + end : s.reflectedZ;
            kernel(batch);
        }

        // The reflections of this bounce, in ray order, are the next one.
        const bool deeper = depth < MaxTraceDepth;
        size_t next = end;
        for (size_t h = 0; h < hits; ++h) {
            const uint32_t j = s.hitRay[h];
            s.colorX[j] = s.shadeX[h];
            s.colorY[j] = s.shadeY[h];
            s.colorZ[j] = s.shadeZ[h];
            const Sphere& hit = scene.spheres[s.sphere[j]];
            if (!deeper || !(hit.reflectivity > 0)) continue;
            if (inPlace) {
                // Moved down only behind a hit that does not reflect.
                if (next != end + h) {
                    s.originX[next] = s.originX[end + h];
                    s.originY[next] = s.originY[end + h];
                    s.originZ[next] = s.originZ[end + h];
                    s.directionX[next] = s.directionX[end + h];
                    s.directionY[next] = s.directionY[end + h];
                    s.directionZ[next] = s.directionZ[end + h];
                }
                s.parent[next++] = j;
                continue;
            }
            if (next < WavefrontRayBudget) {
                s.originX[next] = s.pointX[h];
                s.originY[next] = s.pointY[h];
                s.originZ[next] = s.pointZ[h];
                s.directionX[next] = s.reflectedX[h];
                s.directionY[next] = s.reflectedY[h];
                s.directionZ[next] = s.reflectedZ[h];
                s.parent[next++] = j;
                continue;
            }
            // The recursion from here on, as if called from this bounce's
            // Trace: color + seen * reflectivity, as the fold below adds it.
            const uint32_t outer = TraceDepth;
            TraceDepth = depth;
            const Vector seen =
                TraceRay(scene, &index, Vector(s.pointX[h], s.pointY[h], s.pointZ[h]),
                         Vector(s.reflectedX[h], s.reflectedY[h], s.reflectedZ[h]), &hit, rays);
            TraceDepth = outer;
            s.colorX[j] = s.colorX[j] + seen.x * hit.reflectivity;
            s.colorY[j] = s.colorY[j] + seen.y * hit.reflectivity;
            s.colorZ[j] = s.colorZ[j] + seen.z * hit.reflectivity;
        }
        begin = end;
        end = next;
        depth += 1;
    }

    // Deepest first: a ray's colour is final before its parent adds it,
    // color + seen * reflectivity, component by component.
    for (size_t j = end; j-- > width;) {
        const uint32_t p = s.parent[j];
        const double reflectivity = scene.spheres[s.sphere[p]].reflectivity;
        s.colorX[p] = s.colorX[p] + s.colorX[j] * reflectivity;
        s.colorY[p] = s.colorY[p] + s.colorY[j] * reflectivity;
        s.colorZ[p] = s.colorZ[p] + s.colorZ[j] * reflectivity;
    }
    return rays;
}

}  // namespace

uint32_t TraceRowWavefront(const Scene& scene, const SphereBvh& index, ShadeKernel kernel,
                           uint32_t y, double t, WavefrontScratch& scratch) {
    // Left uninitialised: every element is written before it is read, and
    // pages a span never reaches stay untouched.
    if (!scratch.span) scratch.span.reset(new SpanRays);
    SpanRays& s = *scratch.span;
    scratch.pixelX.resize(scene.width);
    scratch.pixelY.resize(scene.width);
    scratch.pixelZ.resize(scene.width);
    uint32_t rays = 0;
    for (uint32_t from = 0; from < scene.width; from += SpanPixels) {
        const uint32_t to = scene.width - from < SpanPixels ? scene.width : from + SpanPixels;
        rays += TraceSpan(scene, index, kernel, y, t, from, to, s);
        for (uint32_t x = from; x < to; ++x) {
            scratch.pixelX[x] = s.colorX[x - from];
            scratch.pixelY[x] = s.colorY[x - from];
            scratch.pixelZ[x] = s.colorZ[x - from];
        }
    }
    return rays;
}
