// The nearest-hit kernel, written once over a four-lane type L and compiled
// once per instruction set (simd_avx2.cpp, simd_sse2.cpp, simd_portable.cpp),
// each time inside that file's anonymous namespace so that no code built for
// one instruction set can be picked by the linker for another.
//
// L provides V (four doubles) and M (four lane masks) with
//   Load, Broadcast, Store, Add, Sub, Mul, Sqrt, Negate  (IEEE, one rounding)
//   Less, Greater -> M; And, Or, AndNot(a, b) = !a & b; Select(m, a, b) = m ? a : b
//   Min(a, b) = a < b ? a : b; Max(a, b) = a > b ? a : b; Bits(M) -> lanes as bits.
//
// Why a box may be skipped (the margins below).
// Let Q = O + D t be the exact point at the distance t that Sphere::Intersect
// computes for a sphere (center C, radius r). With exact a, b, c, the
// quadratic gives |Q - C|^2 = a (t - beta)^2 + h^2, beta = -b / 2a, where h is
// the distance from C to the line and r^2 - h^2 = disc / 4a. The computed t is
// beta' +- sigma' with beta' = beta (1 + O(eps)) and
// a sigma'^2 = (r^2 - h^2) + E, where E, the rounding of oc, a, b, c and disc
// divided by 4a, is at most K eps (|oc|^2 + r^2) with K < 64 (eps = 2^-53;
// about 20 roundings, each at most eps of a term no larger than those). Hence
// |Q - C| <= r + sqrt(K eps) (|oc| + r) + O(eps (|oc| + r))
//        <= r + 1e-7 (|oc| + r),   even for near-tangent rays, where t
// itself may be off by sqrt(eps): the error lies along the tangent.
// |oc| <= sqrt(3) (|O|inf + max |C|inf), so Q lies inside the sphere's box
// widened by  needed = 1e-7 (2 |O|inf + 2 max |C|inf + max |r|).
// We widen every box by margin = 4e-6 (|O|inf + max |C|inf + max |r|), ten
// times more even after the roundings of the widened planes (each below
// 2 eps (|O| + |C| + |r| + margin)) have eaten into it. The slab distances
// are then the exact distances to the planes of a box E that holds Q well
// inside it, each times (1 + d1)(1 + d2), |di| <= eps (the reciprocal of D and
// the product), so every computed entry and exit is within 2.1 eps of the
// exact one for E, with the same sign. Therefore:
//   exit' < 0                   => t < 0 <= minDistance: never accepted;
//   entry' > nearest (1 + 1e-9) => t > nearest: never accepted (ties too);
//   entry' > exit' (1 + 1e-9)   => E misses the line: no hit at all.
// A zero component of D has an infinite reciprocal: where the line can reach
// Q, its plane distances are non-zero and of opposite signs, so that slab is
// (-inf, +inf), exactly; where they are not, no sphere in E can be hit and
// whatever the test decides (even from a NaN) is right.
// The bounds need finite values well inside the double range: a ray or a
// scene with coordinates beyond 1e100, a non-zero direction component below
// 1e-100, |D|^2 outside [1e-200, 1e200] or a negative minDistance is answered
// by testing every block instead.

constexpr int StackSize = 256;
constexpr double CullSlack = 1 + 1e-9;
constexpr double MarginFactor = 4e-6;
// Keeps the margin positive where every coordinate is zero or tiny.
constexpr double MarginFloor = 1e-100;
constexpr double ModerateLimit = 1e100;
constexpr double Infinity = std::numeric_limits<double>::infinity();

inline double Magnitude(double value) { return value < 0 ? -value : value; }

// The block test sits in the innermost loops; a call there costs more than
// the test.
#if defined(__GNUC__)
#define AlwaysInline __attribute__((always_inline)) inline
#elif defined(_MSC_VER)
#define AlwaysInline __forceinline
#else
#define AlwaysInline inline
#endif

// The index of the lowest set bit of a non-zero lane mask.
inline int LowestBit(unsigned bits) {
#if defined(__GNUC__)
    return __builtin_ctz(bits);
#else
    int lane = 0;
    while ((bits & 1u) == 0) {
        bits >>= 1;
        ++lane;
    }
    return lane;
#endif
}

// The ray in broadcast form, with the values that Sphere::Intersect computes
// from the direction alone: the same for every sphere, so hoisting them out of
// the loop changes no bit.
template <class L>
struct RayLanes {
    typename L::V originX, originY, originZ;
    typename L::V directionX, directionY, directionZ;
    typename L::V a, k, minDistance;
};

// One block of four spheres, with Sphere::Intersect's arithmetic in every lane
// and then FindNearestHit's acceptance; equal distances go to the lower index.
template <class L>
AlwaysInline void TestBlock(const SphereBlock& block, const RayLanes<L>& ray, uint32_t exclude,
                            BvhHit& best) {
    using V = typename L::V;
    using M = typename L::M;
    const V zero = L::Broadcast(0.0);
    const V ocX = L::Sub(ray.originX, L::Load(block.centerX));
    const V ocY = L::Sub(ray.originY, L::Load(block.centerY));
    const V ocZ = L::Sub(ray.originZ, L::Load(block.centerZ));
    const V halfB = L::Add(L::Add(L::Mul(ocZ, ray.directionZ), L::Mul(ocY, ray.directionY)),
                           L::Mul(ocX, ray.directionX));
    const V b = L::Add(halfB, halfB);
    const V c = L::Sub(L::Add(L::Add(L::Mul(ocZ, ocZ), L::Mul(ocY, ocY)), L::Mul(ocX, ocX)),
                       L::Load(block.radiusSquared));
    const V disc = L::Sub(L::Mul(b, b), L::Mul(L::Mul(c, ray.a), L::Broadcast(4.0)));
    const M positive = L::Greater(disc, zero);
    if (L::Bits(positive) == 0) return;

    const V s = L::Sqrt(disc);
    const V t0 = L::Mul(L::Sub(s, b), ray.k);
    const V t1 = L::Mul(L::Sub(L::Negate(b), s), ray.k);
    const M inside = L::Or(L::And(L::Less(t0, zero), L::Greater(t1, zero)),
                           L::And(L::Less(t1, zero), L::Greater(t0, zero)));
    const M t1Nearer = L::Less(t1, t0);
    const V nearRoot = L::Select(t1Nearer, t1, t0);
    const V farRoot = L::Select(t1Nearer, t0, t1);
    const V distance = L::Select(L::Greater(nearRoot, zero), nearRoot, farRoot);
    const M candidate = L::And(L::AndNot(inside, positive), L::Greater(distance, ray.minDistance));
    unsigned bits = L::Bits(candidate);
    if (bits == 0) return;

    double lanes[4];
    L::Store(lanes, distance);
    for (int lane = 0; lane < 4; ++lane, bits >>= 1) {
        if ((bits & 1) == 0) continue;
        const uint32_t index = block.index[lane];
        const double t = lanes[lane];
        if (index == exclude) continue;
        if (t < best.distance ||
            (t == best.distance && best.index != NoSphere && index < best.index)) {
            best.index = index;
            best.distance = t;
        }
    }
}

inline bool RayIsModerate(const BvhRay& ray, double a) {
    for (int axis = 0; axis < 3; ++axis) {
        if (!(Magnitude(ray.origin[axis]) <= ModerateLimit)) return false;
        const double d = Magnitude(ray.direction[axis]);
        if (d != 0 && !(d >= 1 / ModerateLimit && d <= ModerateLimit)) return false;
    }
    return a >= 1e-200 && a <= 1e200;
}

inline double SlabReciprocal(double direction) {
    if (direction == 0) return Infinity;
    return 1 / direction;
}

struct Pending {
    int32_t child;
    double entry;
};

// The slab test of the ray against four boxes widened by the margin.
template <class L>
struct Boxes {
    using V = typename L::V;
    V lowOriginX, lowOriginY, lowOriginZ;
    V highOriginX, highOriginY, highOriginZ;
    V reciprocalX, reciprocalY, reciprocalZ;
    V slack;

    // The lanes that may hold a hit below `bound`, with their entry distances.
    unsigned Visible(const BvhNode& node, double bound, double entries[4]) const {
        const V x1 = L::Mul(L::Sub(L::Load(node.lowX), lowOriginX), reciprocalX);
        const V x2 = L::Mul(L::Sub(L::Load(node.highX), highOriginX), reciprocalX);
        const V y1 = L::Mul(L::Sub(L::Load(node.lowY), lowOriginY), reciprocalY);
        const V y2 = L::Mul(L::Sub(L::Load(node.highY), highOriginY), reciprocalY);
        const V z1 = L::Mul(L::Sub(L::Load(node.lowZ), lowOriginZ), reciprocalZ);
        const V z2 = L::Mul(L::Sub(L::Load(node.highZ), highOriginZ), reciprocalZ);
        const V entry = L::Max(L::Max(L::Min(x1, x2), L::Min(y1, y2)), L::Min(z1, z2));
        const V exit = L::Min(L::Min(L::Max(x1, x2), L::Max(y1, y2)), L::Max(z1, z2));
        const typename L::M skip =
            L::Or(L::Or(L::Less(exit, L::Broadcast(0.0)), L::Greater(entry, L::Broadcast(bound))),
                  L::Greater(entry, L::Mul(exit, slack)));
        L::Store(entries, entry);
        return ~L::Bits(skip) & 15u;
    }
};

// A cluster's block boxes a group of four at a time, each visible block
// right away.
template <class L>
AlwaysInline void VisitCluster(const BvhView& bvh, const SphereCluster& cluster,
                               const Boxes<L>& boxes, const RayLanes<L>& lanes, uint32_t exclude,
                               BvhHit& best, double& bound) {
    for (uint32_t g = 0; g < cluster.groupCount; ++g) {
        const BvhNode& group = bvh.groups[cluster.firstGroup + g];
        double entries[4];
        unsigned visit = boxes.Visible(group, bound, entries);
        while (visit != 0) {
            const int lane = LowestBit(visit);
            visit &= visit - 1;
            if (group.child[lane] == EmptyChild || entries[lane] > bound) continue;
            TestBlock<L>(bvh.blocks[group.child[lane]], lanes, exclude, best);
            bound = best.distance * CullSlack;
        }
    }
}

// Every cluster box first, then the visible clusters nearest first, until
// the next one starts beyond the nearest hit. Clusters found beyond the
// room for sorting are visited at once, unsorted: order never changes the
// result, only the work.
template <class L>
void VisitAllClusters(const BvhView& bvh, const Boxes<L>& boxes, const RayLanes<L>& lanes,
                      uint32_t exclude, BvhHit& best, double& bound) {
    constexpr int Room = 64;
    Pending visible[Room];
    int count = 0;
    for (uint32_t g = 0; g < bvh.clusterBoxGroups; ++g) {
        const BvhNode& group = bvh.clusterBoxes[g];
        double entries[4];
        unsigned visit = boxes.Visible(group, bound, entries);
        while (visit != 0) {
            const int lane = LowestBit(visit);
            visit &= visit - 1;
            const int32_t cluster = group.child[lane];
            if (cluster == EmptyChild) continue;
            if (count == Room) {
                if (!(entries[lane] > bound)) {
                    VisitCluster<L>(bvh, bvh.clusters[cluster], boxes, lanes, exclude, best, bound);
                }
                continue;
            }
            const Pending next{cluster, entries[lane]};
            int at = count++;
            while (at > 0 && visible[at - 1].entry > next.entry) {
                visible[at] = visible[at - 1];
                --at;
            }
            visible[at] = next;
        }
    }
    for (int i = 0; i < count && !(visible[i].entry > bound); ++i) {
        VisitCluster<L>(bvh, bvh.clusters[visible[i].child], boxes, lanes, exclude, best, bound);
    }
}

template <class L>
BvhHit FindNearest(const BvhView& bvh, const BvhRay& ray) {
    using V = typename L::V;
    BvhHit best{NoSphere, bvh.maxDistance};
    if (bvh.blockCount == 0) return best;

    const double dx = ray.direction[0];
    const double dy = ray.direction[1];
    const double dz = ray.direction[2];
    const double a = (dx * dx + dy * dy) + dz * dz;
    RayLanes<L> lanes;
    lanes.originX = L::Broadcast(ray.origin[0]);
    lanes.originY = L::Broadcast(ray.origin[1]);
    lanes.originZ = L::Broadcast(ray.origin[2]);
    lanes.directionX = L::Broadcast(dx);
    lanes.directionY = L::Broadcast(dy);
    lanes.directionZ = L::Broadcast(dz);
    lanes.a = L::Broadcast(a);
    lanes.k = L::Broadcast(1 / (a + a));
    lanes.minDistance = L::Broadcast(bvh.minDistance);

    if (!bvh.cullable || !RayIsModerate(ray, a)) {
        for (uint32_t i = 0; i < bvh.blockCount; ++i)
            TestBlock<L>(bvh.blocks[i], lanes, ray.exclude, best);
        return best;
    }

    double originExtent = Magnitude(ray.origin[0]);
    if (Magnitude(ray.origin[1]) > originExtent) originExtent = Magnitude(ray.origin[1]);
    if (Magnitude(ray.origin[2]) > originExtent) originExtent = Magnitude(ray.origin[2]);
    const double margin =
        MarginFactor * ((originExtent + bvh.centerExtent) + bvh.radiusExtent) + MarginFloor;
    // A box's low plane, widened, is at low - margin: its distance is
    // (low - (O + margin)) / D; the high plane's (high - (O - margin)) / D.
    const V lowOriginX = L::Broadcast(ray.origin[0] + margin);
    const V lowOriginY = L::Broadcast(ray.origin[1] + margin);
    const V lowOriginZ = L::Broadcast(ray.origin[2] + margin);
    const V highOriginX = L::Broadcast(ray.origin[0] - margin);
    const V highOriginY = L::Broadcast(ray.origin[1] - margin);
    const V highOriginZ = L::Broadcast(ray.origin[2] - margin);
    const V reciprocalX = L::Broadcast(SlabReciprocal(dx));
    const V reciprocalY = L::Broadcast(SlabReciprocal(dy));
    const V reciprocalZ = L::Broadcast(SlabReciprocal(dz));
    const V slack = L::Broadcast(CullSlack);

    Boxes<L> boxes{lowOriginX,  lowOriginY,  lowOriginZ,  highOriginX, highOriginY,
                   highOriginZ, reciprocalX, reciprocalY, reciprocalZ, slack};
    double bound = best.distance * CullSlack;
    if (bvh.clusterBoxGroups > 0) {
        VisitAllClusters<L>(bvh, boxes, lanes, ray.exclude, best, bound);
        return best;
    }
    Pending stack[StackSize];
    int top = 0;
    stack[top++] = {0, -1e300};
    while (top > 0) {
        const Pending pending = stack[--top];
        if (pending.entry > bound) continue;
        if (pending.child < 0) {
            VisitCluster<L>(bvh, bvh.clusters[-1 - pending.child], boxes, lanes, ray.exclude, best,
                            bound);
            continue;
        }
        const BvhNode& node = bvh.nodes[pending.child];
        double entries[4];
        unsigned visit = boxes.Visible(node, bound, entries);
        // Sorted onto the stack, farthest deepest, so that the nearest box is
        // taken next.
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
    return best;
}
