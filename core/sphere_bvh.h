// The fast nearest-hit query: a per-frame copy of the spheres in blocks of
// four (structure of arrays), gathered into clusters of nearby blocks under a
// four-wide bounding-volume hierarchy (surface-area heuristic), traversed
// nearest box first with SIMD over the four boxes or spheres at a time. A
// scene of a few blocks is tested block by block. It returns exactly what FindNearestHit returns
// (nearest_hit.h):
//   - every sphere it tests goes through the very arithmetic of
//     Sphere::Intersect, lane by lane in the same order, without fused
//     multiply-add;
//   - acceptance is the same (minDistance < t < nearest, not the excluded
//     sphere) and equal distances go to the lower array index, whatever the
//     order in which the spheres are visited;
//   - a box is skipped only where no sphere in it can yield an accepted
//     distance below the current nearest, with margins proven in
//     bvh_traversal.inl to be wider than any rounding of the computed roots.
// Built once per frame by one thread, then only read: any number of threads
// may query it at once. Memory is linear in the sphere count; a query
// allocates nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "core/nearest_hit.h"
#include "core/scene.h"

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

// Four child boxes side by side. In the hierarchy a child is a node (>= 0),
// a cluster (-1 - cluster index) or none (EmptyChild); in a cluster's box
// group it is a block index or none.
struct BvhNode {
    double lowX[4];
    double lowY[4];
    double lowZ[4];
    double highX[4];
    double highY[4];
    double highZ[4];
    int32_t child[4];
};

// Four subtrees of the cone tree side by side, each by its bounding sphere: a
// node (>= 0), a block (-1 - block index) or none (EmptyChild, radius
// -infinity). Packets of rays walk it, testing their cone against the
// bounding spheres (packet_traversal.inl).
struct ConeNode {
    double centerX[4];
    double centerY[4];
    double centerZ[4];
    double radius[4];
    int32_t child[4];
};

// Up to 32 nearby spheres whose block boxes are tested one group of four
// after another, each visible block right away: a short run of tests is
// cheaper than walking down a tree for the last levels.
struct SphereCluster {
    uint32_t firstGroup;  // in BvhView::groups
    uint32_t groupCount;
};

inline constexpr uint32_t NoSphere = UINT32_MAX;
// Up to this many blocks, a single ray tests every one: that beats walking a
// tree (measured).
inline constexpr size_t SmallSceneBlocks = 32;
// Up to this many blocks a packet tests every block's bounding sphere, and
// the spheres of the blocks its cone meets, instead of walking the cone
// tree (measured).
inline constexpr size_t FlatPacketBlocks = 128;
inline constexpr int32_t EmptyChild = INT32_MIN;
inline constexpr uint32_t MaxPacketRays = 16;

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
// instruction sets call no shared inline code (see simd_avx2.cpp).
struct BvhView {
    const BvhNode* nodes;  // nodes[0] is the root of a culled scene
    const SphereCluster* clusters;
    // The clusters' own boxes, four to a group, when there are few enough of
    // them that testing them all beats walking `nodes` (else none).
    const BvhNode* clusterBoxes;
    uint32_t clusterBoxGroups;
    const BvhNode* groups;
    const SphereBlock* blocks;
    uint32_t blockCount;
    // coneNodes[0] is the root of the cone tree over the same blocks; none
    // for scenes with values beyond the bounds of its margins.
    const ConeNode* coneNodes;
    // The blocks' own bounding spheres, four blocks to a group, in scenes
    // of few enough blocks that packets test them all (else none).
    const ConeNode* blockSpheres;
    uint32_t blockSphereGroups;
    double minDistance;
    double maxDistance;
    // Largest |coordinate| of any center and largest |radius|: they size the
    // culling margin.
    double centerExtent;
    double radiusExtent;
    // False for a scene with values so large (or not finite) that the
    // rounding bounds of the culling do not hold, and for a scene so small
    // that testing its boxes costs more than it saves: then every block is
    // tested.
    bool cullable;
};

using NearestKernel = BvhHit (*)(const BvhView&, const BvhRay&);
// The nearest hits of `count` (at most MaxPacketRays) rays at once, each
// exactly as NearestKernel finds it; fastest when they start close together
// in nearly the same direction.
using PacketKernel = void (*)(const BvhView&, const BvhRay* rays, uint32_t count, BvhHit* hits);

struct SphereBvh {
    const Sphere* spheres = nullptr;
    uint32_t sphereCount = 0;
    std::vector<BvhNode> nodes;
    std::vector<SphereCluster> clusters;
    std::vector<BvhNode> clusterBoxes;
    std::vector<BvhNode> groups;
    std::vector<SphereBlock> blocks;
    std::vector<ConeNode> coneNodes;
    std::vector<ConeNode> blockSpheres;
    BvhView view{};
    // The best kernels this processor runs; tests may pick others.
    NearestKernel kernel = nullptr;
    PacketKernel packetKernel = nullptr;

    SphereBvh() = default;
    // `view` points into the vectors.
    SphereBvh(const SphereBvh&) = delete;
    SphereBvh& operator=(const SphereBvh&) = delete;

    // False when memory for the copy could not be had; the caller then uses
    // the straightforward query. Up to `threads` threads share the work,
    // each helper running `threadSetup` first (when given).
    bool Build(const Scene& scene, unsigned threads = 1, void (*threadSetup)() = nullptr);

    NearestHit Find(const Vector& origin, const Vector& direction, const Sphere* exclude) const;
    void FindPacket(const BvhRay* rays, uint32_t count, BvhHit* hits) const {
        packetKernel(view, rays, count, hits);
    }
};

// AVX2 where the processor has it, SSE2 on any other x86-64, portable C++
// elsewhere.
NearestKernel BestNearestKernel();
PacketKernel BestPacketKernel();

// The kernels, one per instruction set; the same results from each.
// FindNearestAvx2 exists only where GLINTOR_AVX2_KERNEL is defined and may
// only be called where the processor has AVX2; FindNearestSse2 only on x86.
BvhHit FindNearestAvx2(const BvhView& bvh, const BvhRay& ray);
BvhHit FindNearestSse2(const BvhView& bvh, const BvhRay& ray);
BvhHit FindNearestPortable(const BvhView& bvh, const BvhRay& ray);
void FindPacketAvx2(const BvhView& bvh, const BvhRay* rays, uint32_t count, BvhHit* hits);
void FindPacketSse2(const BvhView& bvh, const BvhRay* rays, uint32_t count, BvhHit* hits);
void FindPacketPortable(const BvhView& bvh, const BvhRay* rays, uint32_t count, BvhHit* hits);
