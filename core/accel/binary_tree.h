// SPDX-License-Identifier: MIT
// The binary tree the build splits first, over the spheres' centers, before
// collapsing it into the four-wide cone tree (cone_tree.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/accel/bounds.h"
#include "core/model/scene.h"

struct BinaryNode {
    Box box;
    double radius;  // of the bounding sphere about the box's center
    int32_t left;   // -1 for a range of at most BlockWidth spheres
    int32_t right;
    // The node's spheres: BinaryTree::order[first] ... [first + count - 1].
    uint32_t first;
    uint32_t count;
};

struct BinaryTree {
    // Indices into the scene's spheres, each node's a contiguous range.
    std::vector<uint32_t> order;
    // The root at 0; a node of n spheres owns 2n - 1 slots from its own:
    // its left child's right after it, its right child's after those.
    std::unique_ptr<BinaryNode[]> nodes;
};

// Each sphere's center and |radius|, in scene order.
std::vector<Ball> BallsOf(const Scene& scene);

// Splits `balls` (at least one) into `tree`, sharing the top levels between
// up to `threads` threads, each helper running `threadSetup` first (when
// given). False once `stop` (when given) turns true: nodes of an abandoned
// range are then unwritten. The tree is the same for every thread count.
bool BuildBinaryTree(const std::vector<Ball>& balls, unsigned threads, void (*threadSetup)(),
                     const std::atomic<bool>* stop, BinaryTree& tree);
