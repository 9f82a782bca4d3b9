// Building the per-frame hierarchy, and choosing the kernel for this
// processor.
#include "core/sphere_bvh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <numeric>

namespace {

constexpr uint32_t BlockWidth = 4;
// Depth is logarithmic by construction (each split halves); the traversal
// stack holds three entries per level.
constexpr int MaxDepth = 60;

struct Box {
    double low[3];
    double high[3];
};

class Builder {
  public:
    Builder(const Scene& scene, SphereBvh& bvh, std::vector<uint32_t>& order)
        : scene(scene), bvh(bvh), order(order) {}

    // A block when at most four spheres are left, a node otherwise.
    int32_t Child(uint32_t first, uint32_t count, int depth) {
        if (count <= BlockWidth) return -1 - Block(first, count);
        return Node(first, count, depth);
    }

    int32_t Node(uint32_t first, uint32_t count, int depth) {
        const auto index = static_cast<int32_t>(bvh.nodes.size());
        bvh.nodes.push_back(EmptyNode());
        // Two halves, each halved again while it exceeds a block.
        uint32_t firsts[4];
        uint32_t counts[4];
        int parts = 0;
        const uint32_t middle = Split(first, count);
        for (const auto& [from, size] :
             {std::pair{first, middle - first}, std::pair{middle, first + count - middle}}) {
            if (size <= BlockWidth) {
                firsts[parts] = from;
                counts[parts++] = size;
                continue;
            }
            const uint32_t quarter = Split(from, size);
            firsts[parts] = from;
            counts[parts++] = quarter - from;
            firsts[parts] = quarter;
            counts[parts++] = from + size - quarter;
        }
        for (int part = 0; part < parts; ++part) {
            const Box box = Bounds(firsts[part], counts[part]);
            const int32_t child = Child(firsts[part], counts[part], depth + 1);
            SetChild(bvh.nodes[static_cast<size_t>(index)], part, child, box);
        }
        maxDepth = std::max(maxDepth, depth);
        return index;
    }

    // The root always is a node, so that traversal starts the same way.
    void Root(uint32_t count) {
        if (count > BlockWidth) {
            Node(0, count, 0);
            return;
        }
        bvh.nodes.push_back(EmptyNode());
        const Box box = Bounds(0, count);
        SetChild(bvh.nodes[0], 0, -1 - Block(0, count), box);
    }

    int maxDepth = 0;

  private:
    static BvhNode EmptyNode() {
        BvhNode node;
        std::memset(&node, 0, sizeof node);
        for (int32_t& child : node.child) child = EmptyChild;
        return node;
    }

    static void SetChild(BvhNode& node, int lane, int32_t child, const Box& box) {
        node.child[lane] = child;
        node.lowX[lane] = box.low[0];
        node.lowY[lane] = box.low[1];
        node.lowZ[lane] = box.low[2];
        node.highX[lane] = box.high[0];
        node.highY[lane] = box.high[1];
        node.highZ[lane] = box.high[2];
    }

    static double Coordinate(const Vector& v, int axis) {
        return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
    }

    // Rounding of center +- radius is far inside the traversal's margin.
    Box Bounds(uint32_t first, uint32_t count) const {
        Box box;
        for (int axis = 0; axis < 3; ++axis) {
            box.low[axis] = std::numeric_limits<double>::infinity();
            box.high[axis] = -std::numeric_limits<double>::infinity();
        }
        for (uint32_t i = first; i < first + count; ++i) {
            const Sphere& sphere = scene.spheres[order[i]];
            const double radius = std::fabs(sphere.radius);
            for (int axis = 0; axis < 3; ++axis) {
                const double center = Coordinate(sphere.center, axis);
                box.low[axis] = std::min(box.low[axis], center - radius);
                box.high[axis] = std::max(box.high[axis], center + radius);
            }
        }
        return box;
    }

    // Reorders order[first, first + count) about the median of the centers
    // along their widest axis; the left part is a whole number of blocks.
    uint32_t Split(uint32_t first, uint32_t count) {
        double low[3] = {std::numeric_limits<double>::infinity(),
                         std::numeric_limits<double>::infinity(),
                         std::numeric_limits<double>::infinity()};
        double high[3] = {-low[0], -low[1], -low[2]};
        for (uint32_t i = first; i < first + count; ++i) {
            for (int axis = 0; axis < 3; ++axis) {
                const double center = Coordinate(scene.spheres[order[i]].center, axis);
                low[axis] = std::min(low[axis], center);
                high[axis] = std::max(high[axis], center);
            }
        }
        int axis = 0;
        for (int other = 1; other < 3; ++other) {
            if (high[other] - low[other] > high[axis] - low[axis]) axis = other;
        }
        uint32_t left = (count / 2 + BlockWidth - 1) / BlockWidth * BlockWidth;
        if (left >= count) left = count / 2;
        const auto begin = order.begin() + first;
        std::nth_element(begin, begin + left, begin + count, [&](uint32_t p, uint32_t q) {
            const double cp = Coordinate(scene.spheres[p].center, axis);
            const double cq = Coordinate(scene.spheres[q].center, axis);
            return cp < cq || (!(cq < cp) && p < q);
        });
        return first + left;
    }

    int32_t Block(uint32_t first, uint32_t count) {
        SphereBlock block;
        for (uint32_t lane = 0; lane < BlockWidth; ++lane) {
            if (lane < count) {
                const uint32_t index = order[first + lane];
                const Sphere& sphere = scene.spheres[index];
                block.centerX[lane] = sphere.center.x;
                block.centerY[lane] = sphere.center.y;
                block.centerZ[lane] = sphere.center.z;
                // The product Sphere::Intersect forms, rounded the same way.
                block.radiusSquared[lane] = sphere.radius * sphere.radius;
                block.index[lane] = index;
            } else {
                block.centerX[lane] = 0.0;
                block.centerY[lane] = 0.0;
                block.centerZ[lane] = 0.0;
                block.radiusSquared[lane] = -std::numeric_limits<double>::infinity();
                block.index[lane] = NoSphere;
            }
        }
        bvh.blocks.push_back(block);
        return static_cast<int32_t>(bvh.blocks.size() - 1);
    }

    const Scene& scene;
    SphereBvh& bvh;
    std::vector<uint32_t>& order;
};

bool Moderate(double value) { return std::fabs(value) <= 1e100; }

}  // namespace

bool SphereBvh::Build(const Scene& scene) {
    spheres = scene.spheres.get();
    sphereCount = scene.sphereCount;
    kernel = BestNearestKernel();
    nodes.clear();
    blocks.clear();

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
        if (sphereCount > 0) {
            std::vector<uint32_t> order(sphereCount);
            std::iota(order.begin(), order.end(), 0u);
            Builder builder(scene, *this, order);
            builder.Root(sphereCount);
            if (builder.maxDepth > MaxDepth) return false;
        }
    } catch (const std::bad_alloc&) {
        nodes.clear();
        blocks.clear();
        return false;
    }

    view.nodes = nodes.data();
    view.blocks = blocks.data();
    view.blockCount = static_cast<uint32_t>(blocks.size());
    view.minDistance = scene.minDistance;
    view.maxDistance = scene.maxDistance;
    view.centerExtent = centerExtent;
    view.radiusExtent = radiusExtent;
    view.cullable = cullable;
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
    const BvhHit hit = kernel(view, ray);
    NearestHit result;
    result.distance = hit.distance;
    if (hit.index != NoSphere) result.sphere = spheres + hit.index;
    return result;
}

NearestKernel BestNearestKernel() {
#if defined(GLINTOR_AVX2_KERNEL)
    if (__builtin_cpu_supports("avx2")) return FindNearestAvx2;
#endif
#if defined(__SSE2__) || defined(_M_X64)
    return FindNearestSse2;
#else
    return FindNearestPortable;
#endif
}
