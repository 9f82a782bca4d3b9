// SPDX-License-Identifier: MIT
#include "core/accel/cone_tree.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "core/accel/bounds.h"
#include "core/accel/sphere_block.h"

namespace {

// The traversal stack holds three entries per level of four-wide nodes.
constexpr int MaxDepth = 80;

ConeNode EmptyConeNode() {
    ConeNode node;
    std::memset(&node, 0, sizeof node);
    for (int32_t& child : node.child) child = EmptyChild;
    for (double& radius : node.radius) radius = -std::numeric_limits<double>::infinity();
    return node;
}

void SetChild(ConeNode& node, size_t lane, const BoundingSphere& bound, int32_t child) {
    node.child[lane] = child;
    node.centerX[lane] = bound.box.Center(0);
    node.centerY[lane] = bound.box.Center(1);
    node.centerZ[lane] = bound.box.Center(2);
    node.radius[lane] = bound.radius;
}

class ConeTreeBuilder {
  public:
    ConeTreeBuilder(const Scene& scene, const BinaryTree& tree, const std::atomic<bool>* stop,
                    std::vector<SphereBlock>& blocks, std::vector<ConeNode>& coneNodes)
        : scene(scene), tree(tree), stop(stop), blocks(blocks), coneNodes(coneNodes) {}

    bool Build() {
        const int32_t root = 0;
        coneNodes.push_back(EmptyConeNode());
        if (Node(root).left < 0) {
            SetConeChild(0, 0, root, -1 - Block(root));
        } else {
            FillCone(0, root, 1);
        }
        return !Stopped() && maxDepth <= MaxDepth;
    }

  private:
    // Looked at once per four-wide node: what is left to collapse is
    // abandoned once it is set.
    bool Stopped() const { return stop != nullptr && stop->load(std::memory_order_relaxed); }

    const BinaryNode& Node(int32_t index) const { return tree.nodes[static_cast<size_t>(index)]; }

    // The four-wide node `node` gets the children of binary node `from`,
    // opening the largest inner child until there are four; the leaves are
    // blocks.
    void FillCone(int32_t node, int32_t from, int depth) {
        if (Stopped()) return;
        maxDepth = std::max(maxDepth, depth);
        int32_t children[4] = {Node(from).left, Node(from).right, -1, -1};
        int count = 2;
        while (count < 4) {
            int widest = -1;
            double widestArea = -1;
            for (int i = 0; i < count; ++i) {
                const BinaryNode& child = Node(children[i]);
                if (child.left >= 0 && child.box.HalfArea() > widestArea) {
                    widest = i;
                    widestArea = child.box.HalfArea();
                }
            }
            if (widest < 0) break;
            const BinaryNode& open = Node(children[widest]);
            children[widest] = open.left;
            children[count++] = open.right;
        }
        for (int i = 0; i < count; ++i) {
            if (Node(children[i]).left < 0) {
                SetConeChild(node, i, children[i], -1 - Block(children[i]));
                continue;
            }
            const auto inner = static_cast<int32_t>(coneNodes.size());
            coneNodes.push_back(EmptyConeNode());
            SetConeChild(node, i, children[i], inner);
            FillCone(inner, children[i], depth + 1);
        }
    }

    void SetConeChild(int32_t node, int lane, int32_t from, int32_t child) {
        const BinaryNode& source = Node(from);
        SetChild(coneNodes[static_cast<size_t>(node)], static_cast<size_t>(lane),
                 {source.box, source.radius}, child);
    }

    // Packs the spheres of leaf `from` into a block of their own.
    int32_t Block(int32_t from) {
        const BinaryNode& leaf = Node(from);
        SphereBlock block = EmptyBlock();
        for (uint32_t lane = 0; lane < leaf.count; ++lane) {
            const uint32_t index = tree.order[leaf.first + lane];
            SetLane(block, lane, scene.spheres[index], index);
        }
        blocks.push_back(block);
        return static_cast<int32_t>(blocks.size() - 1);
    }

    const Scene& scene;
    const BinaryTree& tree;
    const std::atomic<bool>* const stop;
    std::vector<SphereBlock>& blocks;
    std::vector<ConeNode>& coneNodes;
    int maxDepth = 0;
};

}  // namespace

bool BuildConeTree(const Scene& scene, const BinaryTree& tree, const std::atomic<bool>* stop,
                   std::vector<SphereBlock>& blocks, std::vector<ConeNode>& coneNodes) {
    return ConeTreeBuilder(scene, tree, stop, blocks, coneNodes).Build();
}

std::vector<ConeNode> BlockSpheres(const std::vector<SphereBlock>& blocks) {
    std::vector<ConeNode> groups;
    for (size_t b = 0; b < blocks.size(); ++b) {
        if (b % BlockWidth == 0) groups.push_back(EmptyConeNode());
        const SphereBlock& block = blocks[b];
        // Packing fills a block's lanes from the first.
        uint32_t lanes = 0;
        while (lanes < BlockWidth && block.index[lanes] != NoSphere) ++lanes;
        const BoundingSphere bound = Enclose(lanes, [&](uint32_t lane) {
            return Ball{{block.centerX[lane], block.centerY[lane], block.centerZ[lane]},
                        block.radius[lane]};
        });
        SetChild(groups.back(), b % BlockWidth, bound, static_cast<int32_t>(b));
    }
    return groups;
}
