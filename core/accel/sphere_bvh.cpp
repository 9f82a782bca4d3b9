// Building the per-frame copy of the spheres and its cone tree, and choosing
// the kernel for this processor.
#include "core/accel/sphere_bvh.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <numeric>

#include "core/accel/culling_bounds.h"
#include "core/util/worker_pool.h"

namespace {

constexpr uint32_t BlockWidth = 4;
// Binary splits follow the surface-area heuristic down to this depth and halve
// the range below it, so depth stays bounded whatever the scene; the
// traversal stack holds three entries per level of four-wide nodes.
constexpr int HeuristicDepth = 40;
constexpr int MaxDepth = 80;
constexpr int Bins = 16;
// When the build has threads to spare, ranges of at least this many spheres
// are handed to them.
constexpr uint32_t ParallelSplit = 1024;

struct Box {
    double low[3];
    double high[3];

    static Box Empty() {
        constexpr double huge = std::numeric_limits<double>::infinity();
        return {{huge, huge, huge}, {-huge, -huge, -huge}};
    }
    void Grow(const Box& other) {
        for (int axis = 0; axis < 3; ++axis) {
            low[axis] = std::min(low[axis], other.low[axis]);
            high[axis] = std::max(high[axis], other.high[axis]);
        }
    }
    double HalfArea() const {
        const double x = high[0] - low[0];
        const double y = high[1] - low[1];
        const double z = high[2] - low[2];
        return x * y + y * z + z * x;
    }
};

double BoxCenter(const Box& box, int axis) { return box.low[axis] * 0.5 + box.high[axis] * 0.5; }

struct Point {
    double v[3];
};

// A node of the binary tree that is then collapsed into four-wide nodes.
struct BinaryNode {
    Box box;
    // The radius of the bounding sphere of the node's spheres about the
    // box's center, rounded outwards (its rounding is far inside the
    // traversal's margin anyway).
    double radius;
    int32_t left;  // -1 for a range of at most BlockWidth spheres
    int32_t right;
    uint32_t first;
    uint32_t count;
};

// Lanes that never hit: the squared radius -infinity makes the discriminant
// -infinity (or NaN), never positive.
SphereBlock EmptyBlock() {
    SphereBlock block;
    for (uint32_t lane = 0; lane < BlockWidth; ++lane) {
        block.centerX[lane] = 0.0;
        block.centerY[lane] = 0.0;
        block.centerZ[lane] = 0.0;
        block.radiusSquared[lane] = -std::numeric_limits<double>::infinity();
        block.radius[lane] = -std::numeric_limits<double>::infinity();
        block.index[lane] = NoSphere;
    }
    return block;
}

void SetLane(SphereBlock& block, uint32_t lane, const Sphere& sphere, uint32_t index) {
    block.centerX[lane] = sphere.center.x;
    block.centerY[lane] = sphere.center.y;
    block.centerZ[lane] = sphere.center.z;
    // The product Sphere::Intersect forms, rounded the same way.
    block.radiusSquared[lane] = sphere.radius * sphere.radius;
    block.radius[lane] = std::fabs(sphere.radius) * CullSlack;
    block.index[lane] = index;
}

ConeNode EmptyConeNode() {
    ConeNode node;
    std::memset(&node, 0, sizeof node);
    for (int32_t& child : node.child) child = EmptyChild;
    for (double& radius : node.radius) radius = -std::numeric_limits<double>::infinity();
    return node;
}

// The bounding sphere of each block (about its box's center, rounded
// outwards like the cone tree's), four blocks to a group.
void BoundBlocks(const std::vector<SphereBlock>& blocks, std::vector<ConeNode>& groups) {
    for (size_t b = 0; b < blocks.size(); ++b) {
        if (b % BlockWidth == 0) groups.push_back(EmptyConeNode());
        const SphereBlock& block = blocks[b];
        Box box = Box::Empty();
        for (uint32_t lane = 0; lane < BlockWidth; ++lane) {
            if (block.index[lane] == NoSphere) continue;
            const double r = block.radius[lane];
            box.Grow({{block.centerX[lane] - r, block.centerY[lane] - r, block.centerZ[lane] - r},
                      {block.centerX[lane] + r, block.centerY[lane] + r, block.centerZ[lane] + r}});
        }
        double center[3];
        for (int axis = 0; axis < 3; ++axis)
            center[axis] = box.low[axis] * 0.5 + box.high[axis] * 0.5;
        double radius = 0.0;
        for (uint32_t lane = 0; lane < BlockWidth; ++lane) {
            if (block.index[lane] == NoSphere) continue;
            const double x = block.centerX[lane] - center[0];
            const double y = block.centerY[lane] - center[1];
            const double z = block.centerZ[lane] - center[2];
            radius = std::max(radius, std::sqrt(x * x + y * y + z * z) + block.radius[lane]);
        }
        ConeNode& group = groups.back();
        const size_t lane = b % BlockWidth;
        group.child[lane] = static_cast<int32_t>(b);
        group.centerX[lane] = center[0];
        group.centerY[lane] = center[1];
        group.centerZ[lane] = center[2];
        group.radius[lane] = radius * CullSlack;
    }
}

class Builder {
  public:
    Builder(const Scene& scene, SphereBvh& bvh, unsigned threads, void (*threadSetup)(),
            const std::atomic<bool>* stop)
        : scene(scene),
          bvh(bvh),
          helpers(threads > 1 ? threads - 1 : 0),
          threadSetup(threadSetup),
          stop(stop) {}

    // False when stopped; the tree is then unfinished.
    bool Build() {
        const uint32_t count = scene.sphereCount;
        order.resize(count);
        std::iota(order.begin(), order.end(), 0u);
        centers.resize(count);
        radii.resize(count);
        for (uint32_t i = 0; i < count; ++i) {
            const Sphere& sphere = scene.spheres[i];
            centers[i] = {{sphere.center.x, sphere.center.y, sphere.center.z}};
            radii[i] = std::fabs(sphere.radius);
        }
        // A range of n spheres takes at most 2n - 1 nodes: the left half's
        // from slot + 1, the right half's after them, so that halves can be
        // split on different threads without sharing anything.
        // Left uninitialised (a plain new[], since not every standard library
        // has make_unique_for_overwrite): only the slots of nodes are ever
        // written or read, and the memory of the others is never touched.
        binary.reset(new BinaryNode[2 * static_cast<size_t>(count)]);
        const int32_t root = 0;
        if (helpers > 0 && count >= ParallelSplit) {
            SplitInParallel(count);
        } else {
            Split(0, count, 0, root);
        }
        // Nodes of an abandoned split are unwritten: nothing may read them.
        if (Stopped()) return false;
        // The root always is a four-wide node, so that traversal starts alike.
        bvh.coneNodes.push_back(EmptyConeNode());
        if (binary[static_cast<size_t>(root)].left < 0) {
            SetConeChild(0, 0, root, -1 - Block(root));
        } else {
            FillCone(0, root, 1);
        }
        return !Stopped();
    }

    int maxDepth = 0;

  private:
    // Looked at once per node: every range the build still has to split or
    // collapse is abandoned once it is set, and no node takes longer than a
    // pass over its own spheres.
    bool Stopped() const { return stop != nullptr && stop->load(std::memory_order_relaxed); }

    // Rounding of center +- radius is far inside the traversal's margin.
    Box SphereBox(uint32_t sphere) const {
        const Point& c = centers[sphere];
        const double r = radii[sphere];
        return {{c.v[0] - r, c.v[1] - r, c.v[2] - r}, {c.v[0] + r, c.v[1] + r, c.v[2] + r}};
    }

    Box RangeBox(uint32_t first, uint32_t count) const {
        Box box = Box::Empty();
        for (uint32_t i = first; i < first + count; ++i) box.Grow(SphereBox(order[i]));
        return box;
    }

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
        BinaryNode& node = binary[static_cast<size_t>(slot)];
        node.box = RangeBox(first, count);
        node.first = first;
        node.count = count;
        node.left = -1;
        node.right = -1;
        BoundRange(node);
        if (count <= BlockWidth) return first + count;
        const uint32_t middle = depth < HeuristicDepth ? HeuristicSplit(first, count) : 0;
        const uint32_t at = middle != 0 ? middle : MedianSplit(first, count);
        node.left = slot + 1;
        node.right = slot + 2 * static_cast<int32_t>(at - first);
        return at;
    }

    void BoundRange(BinaryNode& node) const {
        const double center[3] = {BoxCenter(node.box, 0), BoxCenter(node.box, 1),
                                  BoxCenter(node.box, 2)};
        double radius = 0.0;
        for (uint32_t i = node.first; i < node.first + node.count; ++i) {
            const Sphere& sphere = scene.spheres[order[i]];
            const double x = sphere.center.x - center[0];
            const double y = sphere.center.y - center[1];
            const double z = sphere.center.z - center[2];
            radius = std::max(radius, std::sqrt(x * x + y * y + z * z) + std::fabs(sphere.radius));
        }
        node.radius = radius * CullSlack;
    }

    void Split(uint32_t first, uint32_t count, int depth, int32_t slot) {
        if (Stopped()) return;
        const uint32_t at = SplitNode(first, count, depth, slot);
        if (count <= BlockWidth) return;
        const BinaryNode& node = binary[static_cast<size_t>(slot)];
        const int32_t right = node.right;
        Split(first, at - first, depth + 1, node.left);
        Split(at, first + count - at, depth + 1, right);
    }

    // The top of the tree level by level, the ranges of each level split at
    // once, until there are a few ranges for every thread; then those.
    void SplitInParallel(uint32_t count) {
        const unsigned threads = helpers + 1;
        std::vector<Part> parts{{0, count, 0, 0}};
        std::vector<uint32_t> middles;
        while (parts.size() < 4 * threads && !Stopped()) {
            middles.assign(parts.size(), 0);
            OnWorkers(parts.size(), [&](size_t i) {
                const Part& part = parts[i];
                if (part.count >= ParallelSplit) {
                    middles[i] = SplitNode(part.first, part.count, part.depth, part.slot);
                }
            });
            std::vector<Part> next;
            for (size_t i = 0; i < parts.size(); ++i) {
                const Part& part = parts[i];
                if (middles[i] == 0) {
                    next.push_back(part);
                    continue;
                }
                const BinaryNode& node = binary[static_cast<size_t>(part.slot)];
                next.push_back({part.first, middles[i] - part.first, part.depth + 1, node.left});
                next.push_back(
                    {middles[i], part.first + part.count - middles[i], part.depth + 1, node.right});
            }
            const bool split = next.size() > parts.size();
            parts.swap(next);
            if (!split) break;
        }
        OnWorkers(parts.size(), [&](size_t i) {
            Split(parts[i].first, parts[i].count, parts[i].depth, parts[i].slot);
        });
    }

    // task(0) ... task(count - 1) on the shared workers and this thread,
    // each taking the next task as it finishes one.
    void OnWorkers(size_t count, const std::function<void(size_t)>& task) {
        std::atomic<size_t> next{0};
        const auto drain = [&] {
            for (size_t i = next++; i < count; i = next++) task(i);
        };
        const std::function<void(unsigned)> job = [&](unsigned) {
            if (threadSetup != nullptr) threadSetup();
            drain();
        };
        WorkerPool& workers = WorkerPool::Shared();
        workers.Start(helpers, job);
        drain();
        workers.Wait();
    }

    // Binned surface-area heuristic over the sphere centers; 0 when no plane
    // separates them.
    uint32_t HeuristicSplit(uint32_t first, uint32_t count) {
        Box bounds = Box::Empty();
        for (uint32_t i = first; i < first + count; ++i) {
            const auto& c = centers[order[i]];
            bounds.Grow({{c.v[0], c.v[1], c.v[2]}, {c.v[0], c.v[1], c.v[2]}});
        }
        double scale[3];
        for (int axis = 0; axis < 3; ++axis) {
            const double extent = bounds.high[axis] - bounds.low[axis];
            scale[axis] = extent > 0 ? Bins / extent : 0.0;
        }
        // One pass bins the spheres along all three axes.
        Box binBoxes[3][Bins];
        uint32_t binCounts[3][Bins] = {};
        for (auto& axisBoxes : binBoxes) {
            for (Box& box : axisBoxes) box = Box::Empty();
        }
        for (uint32_t i = first; i < first + count; ++i) {
            const uint32_t sphere = order[i];
            const Box box = SphereBox(sphere);
            for (int axis = 0; axis < 3; ++axis) {
                const int bin = BinOf(centers[sphere].v[axis], bounds.low[axis], scale[axis]);
                binBoxes[axis][bin].Grow(box);
                ++binCounts[axis][bin];
            }
        }
        double bestCost = std::numeric_limits<double>::infinity();
        int bestAxis = -1;
        int bestBin = 0;
        for (int axis = 0; axis < 3; ++axis) {
            if (!(scale[axis] > 0)) continue;
            double rightAreas[Bins];
            uint32_t rightCounts[Bins];
            Box right = Box::Empty();
            uint32_t rightCount = 0;
            for (int bin = Bins - 1; bin > 0; --bin) {
                right.Grow(binBoxes[axis][bin]);
                rightCount += binCounts[axis][bin];
                rightAreas[bin] = right.HalfArea();
                rightCounts[bin] = rightCount;
            }
            Box left = Box::Empty();
            uint32_t leftCount = 0;
            for (int bin = 1; bin < Bins; ++bin) {
                left.Grow(binBoxes[axis][bin - 1]);
                leftCount += binCounts[axis][bin - 1];
                if (leftCount == 0 || rightCounts[bin] == 0) continue;
                const double cost = left.HalfArea() * Blocks(leftCount) +
                                    rightAreas[bin] * Blocks(rightCounts[bin]);
                if (cost < bestCost) {
                    bestCost = cost;
                    bestAxis = axis;
                    bestBin = bin;
                }
            }
        }
        if (bestAxis < 0) return 0;
        const double low = bounds.low[bestAxis];
        const auto begin = order.begin() + first;
        const auto middle = std::partition(begin, begin + count, [&](uint32_t sphere) {
            return BinOf(centers[sphere].v[bestAxis], low, scale[bestAxis]) < bestBin;
        });
        return first + static_cast<uint32_t>(middle - begin);
    }

    // Blocks are tested whole, so a side costs its number of blocks.
    static double Blocks(uint32_t count) {
        return static_cast<double>((count + BlockWidth - 1) / BlockWidth);
    }

    static int BinOf(double center, double low, double scale) {
        const double position = (center - low) * scale;
        if (!(position >= 0)) return 0;
        return position < Bins ? static_cast<int>(position) : Bins - 1;
    }

    // The median of the centers along their widest axis.
    uint32_t MedianSplit(uint32_t first, uint32_t count) {
        Box bounds = Box::Empty();
        for (uint32_t i = first; i < first + count; ++i) {
            const auto& c = centers[order[i]];
            bounds.Grow({{c.v[0], c.v[1], c.v[2]}, {c.v[0], c.v[1], c.v[2]}});
        }
        int axis = 0;
        for (int other = 1; other < 3; ++other) {
            if (bounds.high[other] - bounds.low[other] > bounds.high[axis] - bounds.low[axis]) {
                axis = other;
            }
        }
        const uint32_t left = count / 2;
        const auto begin = order.begin() + first;
        std::nth_element(begin, begin + left, begin + count, [&](uint32_t p, uint32_t q) {
            return centers[p].v[axis] < centers[q].v[axis] ||
                   (!(centers[q].v[axis] < centers[p].v[axis]) && p < q);
        });
        return first + left;
    }

    // The four-wide node `node` gets the children of binary node `from`,
    // opening the largest inner child until there are four; the leaves are
    // blocks.
    void FillCone(int32_t node, int32_t from, int depth) {
        if (Stopped()) return;
        maxDepth = std::max(maxDepth, depth);
        int32_t children[4] = {binary[static_cast<size_t>(from)].left,
                               binary[static_cast<size_t>(from)].right, -1, -1};
        int count = 2;
        while (count < 4) {
            int widest = -1;
            double widestArea = -1;
            for (int i = 0; i < count; ++i) {
                const BinaryNode& child = binary[static_cast<size_t>(children[i])];
                if (child.left >= 0 && child.box.HalfArea() > widestArea) {
                    widest = i;
                    widestArea = child.box.HalfArea();
                }
            }
            if (widest < 0) break;
            const BinaryNode& open = binary[static_cast<size_t>(children[widest])];
            children[widest] = open.left;
            children[count++] = open.right;
        }
        for (int i = 0; i < count; ++i) {
            const BinaryNode& child = binary[static_cast<size_t>(children[i])];
            if (child.left < 0) {
                SetConeChild(node, i, children[i], -1 - Block(children[i]));
                continue;
            }
            const auto inner = static_cast<int32_t>(bvh.coneNodes.size());
            bvh.coneNodes.push_back(EmptyConeNode());
            SetConeChild(node, i, children[i], inner);
            FillCone(inner, children[i], depth + 1);
        }
    }

    void SetConeChild(int32_t nodeIndex, int lane, int32_t from, int32_t child) {
        const BinaryNode& source = binary[static_cast<size_t>(from)];
        ConeNode& node = bvh.coneNodes[static_cast<size_t>(nodeIndex)];
        node.child[lane] = child;
        node.centerX[lane] = BoxCenter(source.box, 0);
        node.centerY[lane] = BoxCenter(source.box, 1);
        node.centerZ[lane] = BoxCenter(source.box, 2);
        node.radius[lane] = source.radius;
    }

    // The block of the spheres of leaf `from`.
    int32_t Block(int32_t from) {
        const uint32_t first = binary[static_cast<size_t>(from)].first;
        const uint32_t count = binary[static_cast<size_t>(from)].count;
        SphereBlock block = EmptyBlock();
        for (uint32_t lane = 0; lane < count; ++lane) {
            const uint32_t index = order[first + lane];
            SetLane(block, lane, scene.spheres[index], index);
        }
        bvh.blocks.push_back(block);
        return static_cast<int32_t>(bvh.blocks.size() - 1);
    }

    const Scene& scene;
    SphereBvh& bvh;
    const unsigned helpers;
    void (*const threadSetup)();
    const std::atomic<bool>* const stop;
    std::vector<uint32_t> order;
    std::vector<Point> centers;
    std::vector<double> radii;  // |radius|
    std::unique_ptr<BinaryNode[]> binary;
};

bool Moderate(double value) { return std::fabs(value) <= ModerateLimit; }

}  // namespace

bool SphereBvh::Build(const Scene& scene, unsigned threads, void (*threadSetup)(),
                      const std::atomic<bool>* stop) {
    spheres = scene.spheres.get();
    sphereCount = scene.sphereCount;
    blocks.clear();
    coneNodes.clear();
    blockSpheres.clear();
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
            Builder builder(scene, *this, threads, threadSetup, stop);
            if (!builder.Build()) {
                blocks.clear();
                coneNodes.clear();
                return false;
            }
            if (builder.maxDepth > MaxDepth) return false;
            if (blocks.size() <= FlatPacketBlocks) BoundBlocks(blocks, blockSpheres);
        } else {
            // Values the bounds do not cover (NaN centers would not even
            // sort): the blocks alone, in array order, all tested.
            for (uint32_t i = 0; i < sphereCount; ++i) {
                if (i % BlockWidth == 0) blocks.push_back(EmptyBlock());
                SetLane(blocks.back(), i % BlockWidth, spheres[i], i);
            }
        }
    } catch (const std::bad_alloc&) {
        blocks.clear();
        coneNodes.clear();
        blockSpheres.clear();
        return false;
    }

    view.blocks = blocks.data();
    view.blockCount = static_cast<uint32_t>(blocks.size());
    view.coneNodes = coneNodes.empty() ? nullptr : coneNodes.data();
    view.blockSpheres = blockSpheres.data();
    view.blockSphereGroups = static_cast<uint32_t>(blockSpheres.size());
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
