// SPDX-License-Identifier: MIT
// The nearest hits of a packet of up to MaxPacketRays coherent rays, found in
// one walk of the cone tree: written once over a lane type Ops (lanes.h) on
// top of bvh_traversal-inl.h (whose block test it uses) and compiled per
// instruction set like it.
//
// A subtree is skipped only where the cone of the packet's rays, widened by
// the culling margin, misses its bounding sphere, and for a ray where the
// sphere lies beyond the ray's nearest hit: culling_bounds.h proves both.
// A packet that is not of this kind (a direction not of unit length, values
// beyond the bounds of the margin, too wide a cone) is answered ray by ray
// with FindNearest, which tests every block.

#pragma once

#include <cstdint>
#include <cstring>

#include "core/accel/culling_bounds.h"
#include "core/accel/simd/bvh_traversal-inl.h"
#include "core/accel/simd/lanes.h"
#include "core/accel/sphere_bvh.h"

namespace {

// Local, not std::max and std::sqrt: no code here may be shared with other
// files (see lanes.h).
inline double Larger(double a, double b) { return a > b ? a : b; }
template <LaneOperations Ops>
double SquareRoot(double value) {
    double lanes[4];
    Ops::Store(lanes, Ops::Sqrt(Ops::Broadcast(value)));
    return lanes[0];
}

// Up to this many block tests (rays times blocks), a packet in a scene of
// few blocks tests every block ray by ray (measured).
constexpr uint32_t FewBlockTests = 64;

// The smallest entry of the lanes in `visible`.
inline double NearestEntry(unsigned visible, const double entries[4]) {
    double nearest = Infinity;
    for (; visible != 0; visible &= visible - 1) {
        const double entry = entries[LowestBit(visible)];
        if (entry < nearest) nearest = entry;
    }
    return nearest;
}

// The packet's cone, widened by rho + M, against four bounding spheres.
template <LaneOperations Ops>
struct Cone {
    using V = typename Ops::V;
    V apexX, apexY, apexZ;
    V axisX, axisY, axisZ;
    V cosinesSquared, sines, widening;

    // The spheres that may hold a hit below `bound`, with lower bounds on
    // the distance of any such hit.
    AlwaysInline unsigned Visible(const double* centerX, const double* centerY,
                                  const double* centerZ, const double* radius, double bound,
                                  double entries[4]) const {
        using M = typename Ops::M;
        const V zero = Ops::Broadcast(0.0);
        const V vX = Ops::Sub(Ops::Load(centerX), apexX);
        const V vY = Ops::Sub(Ops::Load(centerY), apexY);
        const V vZ = Ops::Sub(Ops::Load(centerZ), apexZ);
        const V along =
            Ops::Add(Ops::Add(Ops::Mul(vZ, axisZ), Ops::Mul(vY, axisY)), Ops::Mul(vX, axisX));
        const V squared = Ops::Add(Ops::Add(Ops::Mul(vZ, vZ), Ops::Mul(vY, vY)), Ops::Mul(vX, vX));
        const V reach = Ops::Add(Ops::Load(radius), widening);
        // across cos - along sin > reach, squared: across cos > w, w = reach
        // + along sin, holds where w < 0 or across^2 cos^2 > w^2.
        const V w = Ops::Add(reach, Ops::Mul(along, sines));
        const V acrossSquared = Ops::Sub(squared, Ops::Mul(along, along));
        // Every point of the cone lies ahead of the apex (x - O0).A >= 0, so
        // the distance is also at least -along.
        const M beside =
            Ops::Or(Ops::Or(Ops::Less(w, zero), Ops::Less(along, Ops::Negate(reach))),
                    Ops::Greater(Ops::Mul(acrossSquared, cosinesSquared), Ops::Mul(w, w)));
        // along <= |v|: a lower bound on the distance without a square root.
        const V entry =
            Ops::Sub(Ops::Sub(along, reach),
                     Ops::Mul(Ops::Max(along, Ops::Negate(along)), Ops::Broadcast(EntrySlack)));
        const M skip = Ops::Or(beside, Ops::Greater(entry, Ops::Broadcast(bound)));
        Ops::Store(entries, entry);
        return ~Ops::Bits(skip) & 15u;
    }
};

template <LaneOperations Ops>
void FindNearestPacket(const BvhView& bvh, const BvhRay* rays, uint32_t count, BvhHit* hits) {
    if (count == 0) return;
    const auto oneByOne = [&] {
        for (uint32_t i = 0; i < count; ++i) hits[i] = FindNearest<Ops>(bvh, rays[i]);
    };
    if (bvh.coneNodes == nullptr || count > MaxPacketRays) return oneByOne();
    // In a scene of few blocks, a few rays are answered faster by testing
    // every block than by forming their cone and sorting its blocks (whose
    // branches, unlike the plain loop's, are hard to predict).
    if (bvh.blockSphereGroups > 0 && count * bvh.blockCount <= FewBlockTests) return oneByOne();

    const double* apex = rays[0].origin;
    const double* axis = rays[0].direction;
    double originExtent = 0.0;
    double spread = 0.0;  // the largest |O - O0|^2
    double cosine = 1.0;
    bool sharedOrigin = true;
    double squares[MaxPacketRays];  // each direction's |D|^2
    double bounds[MaxPacketRays];
    // The tree's walk takes the rays block by block, so it needs them all
    // in broadcast form at once; the flat blocks build each where it is
    // tested.
    const bool walk = bvh.blockSphereGroups == 0;
    RayLanes<Ops> lanes[MaxPacketRays];
    Leaving leavings[MaxPacketRays];
    for (uint32_t i = 0; i < count; ++i) {
        const BvhRay& ray = rays[i];
        const double dx = ray.direction[0];
        const double dy = ray.direction[1];
        const double dz = ray.direction[2];
        const double a = (dx * dx + dy * dy) + dz * dz;
        if (!RayIsModerate(ray, a) || !(Magnitude(a - 1) <= UnitTolerance)) return oneByOne();
        squares[i] = a;
        if (walk) {
            lanes[i] = LanesOf<Ops>(ray, a, bvh.minDistance);
            leavings[i] = LeavingOf(bvh, ray.exclude);
        }
        hits[i] = {NoSphere, bvh.maxDistance};
        bounds[i] = bvh.maxDistance * CullSlack;
        for (int c = 0; c < 3; ++c) {
            if (Magnitude(ray.origin[c]) > originExtent) originExtent = Magnitude(ray.origin[c]);
        }
        const double ox = ray.origin[0] - apex[0];
        const double oy = ray.origin[1] - apex[1];
        const double oz = ray.origin[2] - apex[2];
        sharedOrigin = sharedOrigin && std::memcmp(ray.origin, apex, sizeof ray.origin) == 0;
        const double offset = (ox * ox + oy * oy) + oz * oz;
        if (offset > spread) spread = offset;
        const double dot = (dx * axis[0] + dy * axis[1]) + dz * axis[2];
        if (dot < cosine) cosine = dot;
    }
    cosine -= CosineSlack;
    if (!(cosine >= WidestCosine) || bvh.blockCount == 0) return oneByOne();
    // 1 - cosine is exact here (Sterbenz), so the sine keeps its precision
    // even for the narrowest cones.
    const double sine = SquareRoot<Ops>((1 - cosine) * (1 + cosine)) * CullSlack;
    const double rho = SquareRoot<Ops>(spread) * CullSlack;
    const double margin =
        MarginFactor * ((originExtent + bvh.centerExtent) + bvh.radiusExtent) + MarginFloor;

    const Cone<Ops> cone{
        Ops::Broadcast(apex[0]),         Ops::Broadcast(apex[1]), Ops::Broadcast(apex[2]),
        Ops::Broadcast(axis[0]),         Ops::Broadcast(axis[1]), Ops::Broadcast(axis[2]),
        Ops::Broadcast(cosine * cosine), Ops::Broadcast(sine),    Ops::Broadcast(rho + margin)};

    if (bvh.blockSphereGroups > 0) {
        // Few blocks: their bounding spheres against the cone, the spheres of
        // those it meets likewise; then every ray tests the blocks left,
        // nearest first, up to its nearest hit.
        struct Candidate {
            uint32_t block;
            double entry;
        };
        Candidate candidates[FlatPacketBlocks];
        int found = 0;
        for (uint32_t g = 0; g < bvh.blockSphereGroups; ++g) {
            const ConeNode& group = bvh.blockSpheres[g];
            double groupEntries[4];
            unsigned blocks = cone.Visible(group.centerX, group.centerY, group.centerZ,
                                           group.radius, Infinity, groupEntries);
            for (; blocks != 0; blocks &= blocks - 1) {
                const auto b = static_cast<uint32_t>(group.child[LowestBit(blocks)]);
                const SphereBlock& block = bvh.blocks[b];
                double entries[4];
                unsigned visible = cone.Visible(block.centerX, block.centerY, block.centerZ,
                                                block.radius, Infinity, entries);
                if (visible == 0) continue;
                const double nearest = NearestEntry(visible, entries);
                int at = found++;
                while (at > 0 && candidates[at - 1].entry > nearest) {
                    candidates[at] = candidates[at - 1];
                    --at;
                }
                candidates[at] = {b, nearest};
            }
        }
        // Rays from one point share each block's offsets from it.
        BlockOffsets<Ops> shared[FlatPacketBlocks];
        if (sharedOrigin) {
            const RayLanes<Ops> first = LanesOf<Ops>(rays[0], squares[0], bvh.minDistance);
            for (int c = 0; c < found; ++c) {
                shared[c] = OffsetsOf<Ops>(bvh.blocks[candidates[c].block], first);
            }
        }
        for (uint32_t i = 0; i < count; ++i) {
            const RayLanes<Ops> ray = LanesOf<Ops>(rays[i], squares[i], bvh.minDistance);
            const Leaving leaving = LeavingOf(bvh, rays[i].exclude);
            for (int c = 0; c < found && !(candidates[c].entry > bounds[i]); ++c) {
                const SphereBlock& block = bvh.blocks[candidates[c].block];
                TestOffsets<Ops>(block, sharedOrigin ? shared[c] : OffsetsOf<Ops>(block, ray), ray,
                                 leaving, hits[i]);
                bounds[i] = hits[i].distance * CullSlack;
            }
        }
        return;
    }

    double packetBound = bounds[0];
    for (uint32_t i = 1; i < count; ++i) packetBound = Larger(packetBound, bounds[i]);

    Pending stack[StackSize];
    int top = 0;
    stack[top++] = {0, -1e300};
    while (top > 0) {
        const Pending pending = stack[--top];
        if (pending.entry > packetBound) continue;
        if (pending.child < 0) {
            const SphereBlock& block = bvh.blocks[-1 - pending.child];
            double entries[4];
            unsigned visible = cone.Visible(block.centerX, block.centerY, block.centerZ,
                                            block.radius, packetBound, entries);
            if (visible == 0) continue;
            const double nearest = NearestEntry(visible, entries);
            packetBound = 0;
            const BlockOffsets<Ops> shared = OffsetsOf<Ops>(block, lanes[0]);
            for (uint32_t i = 0; i < count; ++i) {
                if (!(nearest > bounds[i])) {
                    TestOffsets<Ops>(block, sharedOrigin ? shared : OffsetsOf<Ops>(block, lanes[i]),
                                     lanes[i], leavings[i], hits[i]);
                    bounds[i] = hits[i].distance * CullSlack;
                }
                packetBound = Larger(packetBound, bounds[i]);
            }
            continue;
        }
        const ConeNode& node = bvh.coneNodes[pending.child];
        double entries[4];
        unsigned visit = cone.Visible(node.centerX, node.centerY, node.centerZ, node.radius,
                                      packetBound, entries);
        // Sorted onto the stack, farthest deepest, so that the nearest
        // subtree is taken next.
        const int base = top;
        while (visit != 0) {
            const int lane = LowestBit(visit);
            visit &= visit - 1;
            if (node.child[lane] == EmptyChild) continue;
            const Pending next{node.child[lane], entries[lane]};
            int at = top++;
            while (at > base && stack[at - 1].entry < next.entry) {
                stack[at] = stack[at - 1];
                --at;
            }
            stack[at] = next;
        }
    }
}

}  // namespace
