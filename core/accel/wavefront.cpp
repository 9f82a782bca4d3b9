// The row driver of the wavefront: the nearest hits of a bounce in packets of
// neighbouring rays (the fast query), their shading in SIMD lanes, their
// reflections as the next bounce, and the colours folded back from the
// deepest bounce.
#include "core/accel/wavefront.h"

#include "core/accel/sphere_bvh.h"
#include "core/model/camera.h"
#include "core/model/scene.h"
#include "core/model/shading.h"
#include "core/model/trace_ray.h"

namespace {

// A row is traced a span of pixels at a time: the rays of all bounces of a
// span stay in the cache, and a worker's memory is the same for any width.
constexpr uint32_t SpanPixels = 256;

void AddRay(WavefrontScratch& s, double ox, double oy, double oz, double dx, double dy, double dz,
            uint32_t parent) {
    s.originX.push_back(ox);
    s.originY.push_back(oy);
    s.originZ.push_back(oz);
    s.directionX.push_back(dx);
    s.directionY.push_back(dy);
    s.directionZ.push_back(dz);
    s.parent.push_back(parent);
}

// Rays close enough in origin and direction to share one walk of the cone
// tree: one farther apart would widen the packet's cone for all of them.
constexpr double PacketCosine = 0.95;
constexpr double PacketSpread = 9.0;  // squared distance between origins

bool Coherent(const WavefrontScratch& s, size_t first, size_t j) {
    const double dot =
        (s.directionX[j] * s.directionX[first] + s.directionY[j] * s.directionY[first]) +
        s.directionZ[j] * s.directionZ[first];
    const double x = s.originX[j] - s.originX[first];
    const double y = s.originY[j] - s.originY[first];
    const double z = s.originZ[j] - s.originZ[first];
    return dot >= PacketCosine && (x * x + y * y) + z * z <= PacketSpread;
}

// The scratch's memory for a full budget of rays, touched once, so that its
// pages are the worker's from the first span on. The per-ray results and the
// per-hit arrays keep that size; the rays themselves are pushed, up to it.
void SizeForBudget(WavefrontScratch& s) {
    if (s.originX.capacity() >= WavefrontRayBudget) return;
    for (auto* rays :
         {&s.originX, &s.originY, &s.originZ, &s.directionX, &s.directionY, &s.directionZ,
          &s.distance, &s.colorX, &s.colorY, &s.colorZ, &s.pointX, &s.pointY, &s.pointZ,
          &s.reflectedX, &s.reflectedY, &s.reflectedZ, &s.shadeX, &s.shadeY, &s.shadeZ}) {
        rays->resize(WavefrontRayBudget);
    }
    s.sphere.resize(WavefrontRayBudget);
    s.parent.resize(WavefrontRayBudget);
    s.hitRay.resize(WavefrontRayBudget);
}

void ClearRays(WavefrontScratch& s) {
    s.originX.clear();
    s.originY.clear();
    s.originZ.clear();
    s.directionX.clear();
    s.directionY.clear();
    s.directionZ.clear();
    s.parent.clear();
}

// Pixels [from, to) of row y, leaving their colours in s.colorX/Y/Z[0, to - from).
uint32_t TraceSpan(const Scene& scene, const SphereBvh& index, ShadeKernel kernel, uint32_t y,
                   double t, uint32_t from, uint32_t to, WavefrontScratch& s) {
    const uint32_t width = to - from;
    SizeForBudget(s);
    ClearRays(s);
    for (uint32_t x = from; x < to; ++x) {
        Vector direction = PrimaryDirection(x, y, scene.width, scene.height, t);
        direction.Normalize();
        AddRay(s, scene.eye.x, scene.eye.y, scene.eye.z, direction.x, direction.y, direction.z,
               NoSphere);
    }

    uint32_t rays = 0;
    // The Trace calls active on this thread when the span's first ray would
    // be traced; the depth of a bounce counts from it, as the recursion does.
    uint32_t depth = TraceDepth + 1;
    size_t begin = 0;
    size_t end = width;
    while (begin < end) {
        // Nearest hits: the primary rays exclude nothing, a reflection the
        // sphere it leaves.
        s.hitRay.clear();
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
                    s.hitRay.push_back(ray);
                }
            }
        }

        const size_t hits = s.hitRay.size();
        if (hits > 0) {
            ShadeBatch batch{};
            batch.count = static_cast<uint32_t>(hits);
            batch.ray = s.hitRay.data();
            batch.originX = s.originX.data();
            batch.originY = s.originY.data();
            batch.originZ = s.originZ.data();
            batch.directionX = s.directionX.data();
            batch.directionY = s.directionY.data();
            batch.directionZ = s.directionZ.data();
            batch.distance = s.distance.data();
            batch.sphere = s.sphere.data();
            batch.spheres = scene.spheres.get();
            batch.lights = scene.lights.get();
            batch.lightCount = scene.lightCount;
            batch.ambient[0] = scene.ambient.x;
            batch.ambient[1] = scene.ambient.y;
            batch.ambient[2] = scene.ambient.z;
            batch.colorX = s.shadeX.data();
            batch.colorY = s.shadeY.data();
            batch.colorZ = s.shadeZ.data();
            batch.pointX = s.pointX.data();
            batch.pointY = s.pointY.data();
            batch.pointZ = s.pointZ.data();
            batch.reflectedX = s.reflectedX.data();
            batch.reflectedY = s.reflectedY.data();
            batch.reflectedZ = s.reflectedZ.data();
            kernel(batch);
        }

        // The reflections of this bounce, in ray order, are the next one.
        const bool deeper = depth < MaxTraceDepth;
        for (size_t h = 0; h < hits; ++h) {
            const uint32_t j = s.hitRay[h];
            s.colorX[j] = s.shadeX[h];
            s.colorY[j] = s.shadeY[h];
            s.colorZ[j] = s.shadeZ[h];
            const Sphere& hit = scene.spheres[s.sphere[j]];
            if (!deeper || !(hit.reflectivity > 0)) continue;
            if (s.originX.size() < WavefrontRayBudget) {
                AddRay(s, s.pointX[h], s.pointY[h], s.pointZ[h], s.reflectedX[h], s.reflectedY[h],
                       s.reflectedZ[h], j);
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
        end = s.originX.size();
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
                           uint32_t y, double t, WavefrontScratch& s) {
    s.pixelX.resize(scene.width);
    s.pixelY.resize(scene.width);
    s.pixelZ.resize(scene.width);
    uint32_t rays = 0;
    for (uint32_t from = 0; from < scene.width; from += SpanPixels) {
        const uint32_t to = scene.width - from < SpanPixels ? scene.width : from + SpanPixels;
        rays += TraceSpan(scene, index, kernel, y, t, from, to, s);
        for (uint32_t x = from; x < to; ++x) {
            s.pixelX[x] = s.colorX[x - from];
            s.pixelY[x] = s.colorY[x - from];
            s.pixelZ[x] = s.colorZ[x - from];
        }
    }
    return rays;
}
