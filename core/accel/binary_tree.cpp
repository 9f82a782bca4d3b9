// SPDX-License-Identifier: MIT
#include "core/accel/binary_tree.h"

#include <cmath>
#include <numeric>

#include "core/accel/range_split.h"
#include "core/accel/sphere_block.h"
#include "core/util/worker_pool.h"

namespace {

// Binary splits follow the surface-area heuristic down to this depth and halve
// the range below it, so that depth stays bounded whatever the scene (see the
// cone tree's MaxDepth).
constexpr int HeuristicDepth = 40;
// When the build has threads to spare, ranges of at least this many spheres
// are handed to them.
constexpr uint32_t ParallelSplit = 1024;

class BinaryTreeBuilder {
  public:
    BinaryTreeBuilder(const std::vector<Ball>& balls, BinaryTree& tree, unsigned threads,
                      void (*threadSetup)(), const std::atomic<bool>* stop)
        : balls(balls), tree(tree), threads(threads), threadSetup(threadSetup), stop(stop) {}

    bool Build() {
        const auto count = static_cast<uint32_t>(balls.size());
        tree.order.resize(count);
        std::iota(tree.order.begin(), tree.order.end(), 0u);
        // A range of n spheres takes at most 2n - 1 nodes: the left half's
        // from slot + 1, the right half's after them, so that halves can be
        // split on different threads without sharing anything.
        // Left uninitialised (a plain new[], since not every standard library
        // has make_unique_for_overwrite): only the slots of nodes are ever
        // written or read, and the memory of the others is never touched.
        tree.nodes.reset(new BinaryNode[2 * static_cast<size_t>(count)]);
        if (threads > 1 && count >= ParallelSplit) {
            SplitInParallel(count);
        } else {
            Split(0, count, 0, 0);
        }
        return !Stopped();
    }

  private:
    // Looked at once per node: every range the build still has to split is
    // abandoned once it is set, and no node takes longer than a pass over
    // its own spheres.
    bool Stopped() const { return stop != nullptr && stop->load(std::memory_order_relaxed); }

    // A range still to be split, and the slot of its node.
    struct Part {
        uint32_t first;
        uint32_t count;
        int depth;
        int32_t slot;
    };

    // Splits the range's node and returns where its right half begins
    // (its end for a leaf).
    uint32_t SplitNode(uint32_t first, uint32_t count, int depth, int32_t slot) {
        BinaryNode& node = tree.nodes[static_cast<size_t>(slot)];
        const BoundingSphere bound =
            Enclose(count, [&](uint32_t i) -> const Ball& { return balls[tree.order[first + i]]; });
        node.box = bound.box;
        node.radius = bound.radius;
        node.first = first;
        node.count = count;
        node.left = -1;
        node.right = -1;
        if (count <= BlockWidth) return first + count;
        const uint32_t middle =
            depth < HeuristicDepth ? BinnedSahSplit(balls, tree.order, first, count) : 0;
        const uint32_t at = middle != 0 ? middle : MedianSplit(balls, tree.order, first, count);
        node.left = slot + 1;
        node.right = slot + 2 * static_cast<int32_t>(at - first);
        return at;
    }

    void Split(uint32_t first, uint32_t count, int depth, int32_t slot) {
        if (Stopped()) return;
        const uint32_t at = SplitNode(first, count, depth, slot);
        if (count <= BlockWidth) return;
        const BinaryNode& node = tree.nodes[static_cast<size_t>(slot)];
        const int32_t right = node.right;
        Split(first, at - first, depth + 1, node.left);
        Split(at, first + count - at, depth + 1, right);
    }

    // The top of the tree level by level, the ranges of each level split at
    // once, until there are a few ranges for every thread; then those.
    void SplitInParallel(uint32_t count) {
        WorkerPool& workers = WorkerPool::Shared();
        std::vector<Part> parts{{0, count, 0, 0}};
        std::vector<uint32_t> middles;
        while (parts.size() < 4 * threads && !Stopped()) {
            middles.assign(parts.size(), 0);
            workers.ParallelFor(
                parts.size(), threads,
                [&](size_t i) {
                    const Part& part = parts[i];
                    if (part.count >= ParallelSplit) {
                        middles[i] = SplitNode(part.first, part.count, part.depth, part.slot);
                    }
                },
                threadSetup);
            std::vector<Part> next;
            for (size_t i = 0; i < parts.size(); ++i) {
                const Part& part = parts[i];
                if (middles[i] == 0) {
                    next.push_back(part);
                    continue;
                }
                const BinaryNode& node = tree.nodes[static_cast<size_t>(part.slot)];
                next.push_back({part.first, middles[i] - part.first, part.depth + 1, node.left});
                next.push_back(
                    {middles[i], part.first + part.count - middles[i], part.depth + 1, node.right});
            }
            const bool split = next.size() > parts.size();
            parts.swap(next);
            if (!split) break;
        }
        workers.ParallelFor(
            parts.size(), threads,
            [&](size_t i) { Split(parts[i].first, parts[i].count, parts[i].depth, parts[i].slot); },
            threadSetup);
    }

    const std::vector<Ball>& balls;
    BinaryTree& tree;
    const unsigned threads;
    void (*const threadSetup)();
    const std::atomic<bool>* const stop;
};

}  // namespace

std::vector<Ball> BallsOf(const Scene& scene) {
    std::vector<Ball> balls(scene.sphereCount);
    for (uint32_t i = 0; i < scene.sphereCount; ++i) {
        const Sphere& sphere = scene.spheres[i];
        balls[i] = {{sphere.center.x, sphere.center.y, sphere.center.z}, std::fabs(sphere.radius)};
    }
    return balls;
}

bool BuildBinaryTree(const std::vector<Ball>& balls, unsigned threads, void (*threadSetup)(),
                     const std::atomic<bool>* stop, BinaryTree& tree) {
    return BinaryTreeBuilder(balls, tree, threads, threadSetup, stop).Build();
}
