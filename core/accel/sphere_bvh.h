// SPDX-License-Identifier: MIT
// The fast nearest-hit query: a per-frame copy of the spheres in blocks of
// four (structure of arrays) under a four-wide tree of bounding spheres
// (surface-area heuristic), walked nearest subtree first by packets of up to
// sixty-four rays that start close together and point nearly the same way,
// their cone tested against four bounding spheres at a time. It returns for
// each ray exactly what FindNearestHit returns (nearest_hit.h):
//   - every sphere it tests goes through the very arithmetic of
//     Sphere::Intersect, lane by lane in the same order, without fused
//     multiply-add;
//   - acceptance is the same (minDistance < t < nearest, not the excluded
//     sphere) and equal distances go to the lower array index, whatever the
//     order in which the spheres are visited;
//   - a subtree is skipped only where no sphere in it can yield an accepted
//     distance below a ray's current nearest, with margins proven in
//     culling_bounds.h to be wider than any rounding of the computed roots.
// Built once per frame, then only read: any number of threads may query it
// at once. Memory is linear in the sphere count; a query allocates nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "core/model/nearest_hit.h"
#include "core/model/scene.h"

// Four spheres side by side; unused lanes never hit (their squared radius is
// -infinity, so the discriminant is never positive).
struct SphereBlock {
    double centerX[4];
    double centerY[4];
    double centerZ[4];
    double radiusSquared[4];
    // |radius|, rounded up; -infinity in an unused lane.
    double radius[4];
    // Index in Scene::spheres; NoSphere in an unused lane.
    uint32_t index[4];
};

// Four subtrees of the cone tree side by side, each by its bounding sphere: a
// node (>= 0), a block (-1 - block index) or none (EmptyChild, radius
// -infinity). Packets of rays walk it, testing their cone against the
// bounding spheres (simd/packet_traversal-inl.h).
struct ConeNode {
    double centerX[4];
    double centerY[4];
    double centerZ[4];
    double radius[4];
    int32_t child[4];
};

inline constexpr uint32_t NoSphere = UINT32_MAX;
inline constexpr int32_t EmptyChild = INT32_MIN;
inline constexpr uint32_t MaxPacketRays = 64;
// Up to this many blocks a packet tests every block's bounding sphere, and
// the spheres of the blocks its cone meets, instead of walking the tree
// (measured).
inline constexpr size_t FlatPacketBlocks = 128;

// One query in the form the kernels take.
struct BvhRay {
    double origin[3];
    double direction[3];
    uint32_t exclude;
};

struct BvhHit {
    uint32_t index;  // NoSphere for no hit
    double distance;
};

// What a kernel reads: plain pointers, so that the kernels compiled for other
// instruction sets call no shared inline code (see simd/lanes.h).
struct BvhView {
    const SphereBlock* blocks;
    uint32_t blockCount;
    // coneNodes[0] is the root of the cone tree over the blocks; none for a
    // scene with values beyond the bounds of its margins (or no spheres),
    // whose rays test every block.
    const ConeNode* coneNodes;
    // The blocks' own bounding spheres, four blocks to a group, in scenes
    // of few enough blocks that packets test them all (else none).
    const ConeNode* blockSpheres;
    uint32_t blockSphereGroups;
    // For each sphere index below slotCount, its place in the blocks,
    // 4 * block + lane, or NoSphere: where a ray leaves a sphere, its line
    // crossing there is no reason to test that block.
    const uint32_t* sphereSlots;
    uint32_t slotCount;
    double minDistance;
    double maxDistance;
    // Largest |coordinate| of any center and largest |radius|: they size the
    // culling margin.
    double centerExtent;
    double radiusExtent;
};

// The nearest hits of `count` (at most MaxPacketRays) rays at once; fastest
// when they start close together in nearly the same direction.
using PacketKernel = void (*)(const BvhView&, const BvhRay* rays, uint32_t count, BvhHit* hits);

struct SphereBvh {
    const Sphere* spheres = nullptr;
    uint32_t sphereCount = 0;
    std::vector<SphereBlock> blocks;
    std::vector<ConeNode> coneNodes;
    std::vector<ConeNode> blockSpheres;
    std::vector<uint32_t> sphereSlots;
    BvhView view{};
    // The best kernel this processor runs; tests may pick another.
    PacketKernel packetKernel = nullptr;

    SphereBvh() = default;
    // `view` points into the vectors.
    SphereBvh(const SphereBvh&) = delete;
    SphereBvh& operator=(const SphereBvh&) = delete;

    // False when memory for the copy could not be had; the caller then uses
    // the straightforward query. Up to `threads` threads share the work,
    // each helper running `threadSetup` first (when given). Also false, soon
    // after `stop` (when given) turns true: the build is then abandoned.
    // Whenever false, the index holds no spheres.
    bool Build(const Scene& scene, unsigned threads = 1, void (*threadSetup)() = nullptr,
               const std::atomic<bool>* stop = nullptr);

    // One ray, as a packet of one.
    NearestHit Find(const Vector& origin, const Vector& direction, const Sphere* exclude) const;
    void FindPacket(const BvhRay* rays, uint32_t count, BvhHit* hits) const {
        packetKernel(view, rays, count, hits);
    }
};

// The kernel of this processor's instruction set (kernel_table.h).
PacketKernel BestPacketKernel();

// The kernels, one per instruction set; the same results from each.
// FindPacketAvx2 exists only where GLINTOR_AVX2_KERNEL is defined and may
// only be called where the processor has AVX2; FindPacketSse2 only on x86.
void FindPacketAvx2(const BvhView& bvh, const BvhRay* rays, uint32_t count, BvhHit* hits);
void FindPacketSse2(const BvhView& bvh, const BvhRay* rays, uint32_t count, BvhHit* hits);
void FindPacketPortable(const BvhView& bvh, const BvhRay* rays, uint32_t count, BvhHit* hits);
// Only in WebAssembly builds with SIMD, whose front end picks it.
void FindPacketWasmSimd(const BvhView& bvh, const BvhRay* rays, uint32_t count, BvhHit* hits);
