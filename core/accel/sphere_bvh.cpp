// SPDX-License-Identifier: MIT
// Building the per-frame copy of the spheres and its cone tree (split as a
// binary tree, binary_tree.h, then collapsed four-wide, cone_tree.h), and
// choosing the kernel for this processor.
#include "core/accel/sphere_bvh.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "core/accel/binary_tree.h"
#include "core/accel/cone_tree.h"
#include "core/accel/culling_bounds.h"
#include "core/accel/sphere_block.h"

namespace {

bool Moderate(double value) { return std::fabs(value) <= ModerateLimit; }

// No index at all, and a view of no blocks, so that even a query made despite
// the failure reads nothing that is gone.
bool Abandon(SphereBvh& bvh) {
    bvh.blocks.clear();
    bvh.coneNodes.clear();
    bvh.blockSpheres.clear();
    bvh.sphereSlots.clear();
    bvh.view = BvhView{};
    return false;
}

}  // namespace

bool SphereBvh::Build(const Scene& scene, unsigned threads, void (*threadSetup)(),
                      const std::atomic<bool>* stop) {
    spheres = scene.spheres.get();
    sphereCount = scene.sphereCount;
    blocks.clear();
    coneNodes.clear();
    blockSpheres.clear();
    sphereSlots.clear();
    packetKernel = BestPacketKernel();

    double centerExtent = 0.0;
    double radiusExtent = 0.0;
    bool cullable = scene.minDistance >= 0;
    for (uint32_t i = 0; i < sphereCount; ++i) {
        const Sphere& sphere = spheres[i];
        cullable = cullable && Moderate(sphere.center.x) && Moderate(sphere.center.y) &&
                   Moderate(sphere.center.z) && Moderate(sphere.radius);
        centerExtent = std::max({centerExtent, std::fabs(sphere.center.x),
                                 std::fabs(sphere.center.y), std::fabs(sphere.center.z)});
        radiusExtent = std::max(radiusExtent, std::fabs(sphere.radius));
    }

    try {
        if (cullable && sphereCount > 0) {
            BinaryTree tree;
            if (!BuildBinaryTree(BallsOf(scene), threads, threadSetup, stop, tree) ||
                !BuildConeTree(scene, tree, stop, blocks, coneNodes)) {
                return Abandon(*this);
            }
            if (blocks.size() <= FlatPacketBlocks) blockSpheres = BlockSpheres(blocks);
        } else {
            // Values the bounds do not cover (NaN centers would not even
            // sort): the blocks alone, in array order, all tested.
            for (uint32_t i = 0; i < sphereCount; ++i) {
                if (i % BlockWidth == 0) blocks.push_back(EmptyBlock());
                SetLane(blocks.back(), i % BlockWidth, spheres[i], i);
            }
        }
        // From the blocks themselves, so that a slot always holds its sphere.
        sphereSlots.assign(sphereCount, NoSphere);
        for (size_t b = 0; b < blocks.size(); ++b) {
            for (uint32_t lane = 0; lane < BlockWidth; ++lane) {
                const uint32_t index = blocks[b].index[lane];
                if (index < sphereCount) {
                    sphereSlots[index] = static_cast<uint32_t>(b * BlockWidth + lane);
                }
            }
        }
    } catch (const std::bad_alloc&) {
        return Abandon(*this);
    }

    view.blocks = blocks.data();
    view.blockCount = static_cast<uint32_t>(blocks.size());
    view.coneNodes = coneNodes.empty() ? nullptr : coneNodes.data();
    view.blockSpheres = blockSpheres.data();
    view.blockSphereGroups = static_cast<uint32_t>(blockSpheres.size());
    view.sphereSlots = sphereSlots.data();
    view.slotCount = static_cast<uint32_t>(sphereSlots.size());
    view.minDistance = scene.minDistance;
    view.maxDistance = scene.maxDistance;
    view.centerExtent = centerExtent;
    view.radiusExtent = radiusExtent;
    return true;
}

NearestHit SphereBvh::Find(const Vector& origin, const Vector& direction,
                           const Sphere* exclude) const {
    BvhRay ray{{origin.x, origin.y, origin.z}, {direction.x, direction.y, direction.z}, NoSphere};
    // A pointer that is not one of this scene's spheres excludes nothing.
    if (exclude != nullptr && sphereCount > 0) {
        const auto offset =
            reinterpret_cast<uintptr_t>(exclude) - reinterpret_cast<uintptr_t>(spheres);
        if (offset < uintptr_t{sphereCount} * sizeof(Sphere) && offset % sizeof(Sphere) == 0) {
            ray.exclude = static_cast<uint32_t>(offset / sizeof(Sphere));
        }
    }
    BvhHit hit;
    packetKernel(view, &ray, 1, &hit);
    NearestHit result;
    result.distance = hit.distance;
    if (hit.index != NoSphere) result.sphere = spheres + hit.index;
    return result;
}
