// SPDX-License-Identifier: MIT
// The nearest-hit kernel for one ray against blocks of four spheres, written
// once over a lane type Ops (lanes.h) and compiled once per instruction set
// (the kernels_*.cpp files), its code private to each (see lanes.h): the
// block test, and FindNearest, which tests every block, for the rays and
// scenes that the culling bounds (culling_bounds.h) do not cover.
#pragma once

#include <cstdint>
#include <limits>

#include "core/accel/culling_bounds.h"
#include "core/accel/simd/lanes.h"
#include "core/accel/sphere_bvh.h"

namespace {

constexpr int StackSize = 256;
constexpr double Infinity = std::numeric_limits<double>::infinity();

inline double Magnitude(double value) { return value < 0 ? -value : value; }

// The index of the lowest set bit of a non-zero mask.
inline int LowestBit(uint64_t bits) {
#if defined(__GNUC__)
    return __builtin_ctzll(bits);
#else
    int lane = 0;
    while ((bits & 1u) == 0) {
        bits >>= 1;
        ++lane;
    }
    return lane;
#endif
}

// The ray in broadcast form, with the values that Sphere::Intersect computes
// from the direction alone: the same for every sphere, so hoisting them out of
// the loop changes no bit.
template <LaneOperations Ops>
struct RayLanes {
    typename Ops::V originX, originY, originZ;
    typename Ops::V directionX, directionY, directionZ;
    typename Ops::V a, k, minDistance;
};

// What Sphere::Intersect computes from the spheres and the ray's origin
// alone: the same for rays that start at one point, so sharing it between
// them changes no bit.
template <LaneOperations Ops>
AlwaysInline RayLanes<Ops> LanesOf(const BvhRay& ray, double a, double minDistance) {
    RayLanes<Ops> lanes;
    lanes.originX = Ops::Broadcast(ray.origin[0]);
    lanes.originY = Ops::Broadcast(ray.origin[1]);
    lanes.originZ = Ops::Broadcast(ray.origin[2]);
    lanes.directionX = Ops::Broadcast(ray.direction[0]);
    lanes.directionY = Ops::Broadcast(ray.direction[1]);
    lanes.directionZ = Ops::Broadcast(ray.direction[2]);
    lanes.a = Ops::Broadcast(a);
    lanes.k = Ops::Broadcast(1 / (a + a));
    lanes.minDistance = Ops::Broadcast(minDistance);
    return lanes;
}

template <LaneOperations Ops>
struct BlockOffsets {
    typename Ops::V ocX, ocY, ocZ, c;
};

template <LaneOperations Ops>
AlwaysInline BlockOffsets<Ops> OffsetsOf(const SphereBlock& block, const RayLanes<Ops>& ray) {
    using V = typename Ops::V;
    const V ocX = Ops::Sub(ray.originX, Ops::Load(block.centerX));
    const V ocY = Ops::Sub(ray.originY, Ops::Load(block.centerY));
    const V ocZ = Ops::Sub(ray.originZ, Ops::Load(block.centerZ));
    const V c =
        Ops::Sub(Ops::Add(Ops::Add(Ops::Mul(ocZ, ocZ), Ops::Mul(ocY, ocY)), Ops::Mul(ocX, ocX)),
                 Ops::Load(block.radiusSquared));
    return {ocX, ocY, ocZ, c};
}

// Sphere::Intersect's b and discriminant, lane by lane.
template <LaneOperations Ops>
struct Quadratic {
    typename Ops::V b, disc;
};

template <LaneOperations Ops>
AlwaysInline Quadratic<Ops> QuadraticOf(const BlockOffsets<Ops>& offsets,
                                        const RayLanes<Ops>& ray) {
    using V = typename Ops::V;
    const V halfB = Ops::Add(
        Ops::Add(Ops::Mul(offsets.ocZ, ray.directionZ), Ops::Mul(offsets.ocY, ray.directionY)),
        Ops::Mul(offsets.ocX, ray.directionX));
    const V b = Ops::Add(halfB, halfB);
    const V disc =
        Ops::Sub(Ops::Mul(b, b), Ops::Mul(Ops::Mul(offsets.c, ray.a), Ops::Broadcast(4.0)));
    return {b, disc};
}

// The lanes of a block whose center lies behind the plane through the ray's
// origin across its direction, b > 0: Sphere::Intersect never yields them a
// distance above a minDistance >= 0, so they are dropped before the square
// root. With b > 0 and k = 1 / (a + a) > 0, t1 = (-b - s) * k is negative,
// so either t0 > 0 (roots of opposite sign: a miss) or the distance is t0 or
// t1 and at most 0, or NaN. (a = 0 makes k and -t1 infinite; a = +infinity
// leaves no positive discriminant or NaN roots.) Nothing is dropped where
// minDistance is negative; where it is NaN nothing is accepted anyway.
template <LaneOperations Ops>
AlwaysInline typename Ops::M Behind(const Quadratic<Ops>& quadratic, const RayLanes<Ops>& ray) {
    const typename Ops::V zero = Ops::Broadcast(0.0);
    return Ops::AndNot(Ops::Less(ray.minDistance, zero), Ops::Greater(quadratic.b, zero));
}

// The sphere a ray leaves, which is never its answer: its index, and the
// block and lane (as a mask) that hold it, none where the view has no slot
// for it.
struct Leaving {
    uint32_t index;
    const SphereBlock* block;
    unsigned lane;
};

inline Leaving LeavingOf(const BvhView& bvh, uint32_t exclude) {
    if (exclude >= bvh.slotCount || bvh.sphereSlots[exclude] == NoSphere) {
        return {exclude, nullptr, 0};
    }
    const uint32_t slot = bvh.sphereSlots[exclude];
    return {exclude, bvh.blocks + slot / 4, 1u << (slot % 4)};
}

// The lanes of `block` that may hold the ray's hit: those whose sphere its
// line crosses (a positive discriminant) ahead of its origin (Behind), but
// the sphere it leaves, whose line crossing is no reason to test the block.
template <LaneOperations Ops>
AlwaysInline unsigned CrossingLanes(const SphereBlock& block, const Quadratic<Ops>& quadratic,
                                    const RayLanes<Ops>& ray, const Leaving& leaving) {
    const typename Ops::M crossing =
        Ops::AndNot(Behind<Ops>(quadratic, ray), Ops::Greater(quadratic.disc, Ops::Broadcast(0.0)));
    return Ops::Bits(crossing) & ~(&block == leaving.block ? leaving.lane : 0u);
}

// One block of four spheres, with the rest of Sphere::Intersect's arithmetic
// in its `crossing` lanes (from their quadratic) and then FindNearestHit's
// acceptance; equal distances go to the lower index. It sits in the
// innermost loops, where a call costs more than the test.
template <LaneOperations Ops>
AlwaysInline void TestQuadratic(const SphereBlock& block, const Quadratic<Ops>& quadratic,
                                unsigned crossing, const RayLanes<Ops>& ray, const Leaving& leaving,
                                BvhHit& best) {
    using V = typename Ops::V;
    using M = typename Ops::M;
    if (crossing == 0) return;
    const V zero = Ops::Broadcast(0.0);
    const V b = quadratic.b;
    const V disc = quadratic.disc;

    const V s = Ops::Sqrt(disc);
    const V t0 = Ops::Mul(Ops::Sub(s, b), ray.k);
    const V t1 = Ops::Mul(Ops::Sub(Ops::Negate(b), s), ray.k);
    const M inside = Ops::Or(Ops::And(Ops::Less(t0, zero), Ops::Greater(t1, zero)),
                             Ops::And(Ops::Less(t1, zero), Ops::Greater(t0, zero)));
    const M t1Nearer = Ops::Less(t1, t0);
    const V nearRoot = Ops::Select(t1Nearer, t1, t0);
    const V farRoot = Ops::Select(t1Nearer, t0, t1);
    const V distance = Ops::Select(Ops::Greater(nearRoot, zero), nearRoot, farRoot);
    const M candidate = Ops::AndNot(inside, Ops::Greater(distance, ray.minDistance));
    // A lane beyond the nearest so far can win no comparison below (the
    // nearest only comes closer), so it needs no look.
    unsigned bits =
        crossing &
        Ops::Bits(Ops::AndNot(Ops::Greater(distance, Ops::Broadcast(best.distance)), candidate));
    if (bits == 0) return;

    double lanes[4];
    Ops::Store(lanes, distance);
    for (int lane = 0; lane < 4; ++lane, bits >>= 1) {
        if ((bits & 1) == 0) continue;
        const uint32_t index = block.index[lane];
        const double t = lanes[lane];
        if (index == leaving.index) continue;
        if (t < best.distance ||
            (t == best.distance && best.index != NoSphere && index < best.index)) {
            best.index = index;
            best.distance = t;
        }
    }
}

// The same from the offsets of the ray's origin.
template <LaneOperations Ops>
AlwaysInline void TestOffsets(const SphereBlock& block, const BlockOffsets<Ops>& offsets,
                              const RayLanes<Ops>& ray, const Leaving& leaving, BvhHit& best) {
    const Quadratic<Ops> quadratic = QuadraticOf<Ops>(offsets, ray);
    TestQuadratic<Ops>(block, quadratic, CrossingLanes<Ops>(block, quadratic, ray, leaving), ray,
                       leaving, best);
}

inline bool RayIsModerate(const BvhRay& ray, double a) {
    for (int axis = 0; axis < 3; ++axis) {
        if (!(Magnitude(ray.origin[axis]) <= ModerateLimit)) return false;
        const double d = Magnitude(ray.direction[axis]);
        if (d != 0 && !(d >= 1 / ModerateLimit && d <= ModerateLimit)) return false;
    }
    return a >= 1e-200 && a <= 1e200;
}

struct Pending {
    int32_t child;
    double entry;
};

// Every block, for rays and scenes the culling bounds do not cover.
template <LaneOperations Ops>
BvhHit FindNearest(const BvhView& bvh, const BvhRay& ray) {
    BvhHit best{NoSphere, bvh.maxDistance};
    if (bvh.blockCount == 0) return best;

    const double dx = ray.direction[0];
    const double dy = ray.direction[1];
    const double dz = ray.direction[2];
    const double a = (dx * dx + dy * dy) + dz * dz;
    const RayLanes<Ops> lanes = LanesOf<Ops>(ray, a, bvh.minDistance);
    const Leaving leaving = LeavingOf(bvh, ray.exclude);

    // First the crossing lanes of every block, in a loop without a branch to
    // mispredict, keeping each block's quadratic and its lanes, four bits a
    // block; then the test of the blocks crossed finishes from them, in
    // order.
    constexpr uint32_t Chunk = 16;
    Quadratic<Ops> quadratics[Chunk];
    for (uint32_t first = 0; first < bvh.blockCount; first += Chunk) {
        const uint32_t left = bvh.blockCount - first;
        const uint32_t count = left < Chunk ? left : Chunk;
        const SphereBlock* blocks = bvh.blocks + first;
        uint64_t crossed = 0;
        for (uint32_t i = 0; i < count; ++i) {
            quadratics[i] = QuadraticOf<Ops>(OffsetsOf<Ops>(blocks[i], lanes), lanes);
            crossed |= uint64_t{CrossingLanes<Ops>(blocks[i], quadratics[i], lanes, leaving)}
                       << (4 * i);
        }
        while (crossed != 0) {
            const auto i = static_cast<uint32_t>(LowestBit(crossed)) / 4;
            const auto lanesCrossed = static_cast<unsigned>(crossed >> (4 * i)) & 15u;
            crossed &= ~(uint64_t{15} << (4 * i));
            TestQuadratic<Ops>(blocks[i], quadratics[i], lanesCrossed, lanes, leaving, best);
        }
    }
    return best;
}

}  // namespace
