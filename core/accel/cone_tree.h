// SPDX-License-Identifier: MIT
// The four-wide tree of bounding spheres that packets of rays walk, made from
// the binary tree, its leaves packed into blocks; and, for scenes of few
// blocks, the blocks' own bounding spheres.
#pragma once

#include <atomic>
#include <vector>

#include "core/accel/binary_tree.h"
#include "core/accel/sphere_bvh.h"
#include "core/model/scene.h"

// Appends the cone tree (its root first, always a four-wide node, so that
// traversal starts alike) and its blocks. False once `stop` (when given)
// turns true, or where the tree is deeper than the traversal can walk.
bool BuildConeTree(const Scene& scene, const BinaryTree& tree, const std::atomic<bool>* stop,
                   std::vector<SphereBlock>& blocks, std::vector<ConeNode>& coneNodes);

// The bounding sphere of each block (like the cone tree's, about its box's
// center), four blocks to a group.
std::vector<ConeNode> BlockSpheres(const std::vector<SphereBlock>& blocks);
