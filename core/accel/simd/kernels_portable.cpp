// SPDX-License-Identifier: MIT
// The nearest-hit kernel in plain C++, four lanes as arrays: for processors
// without SSE2 intrinsics and as a third reading of the same arithmetic.
#include <cmath>
#include <cstdint>

#include "core/accel/simd/packet_traversal-inl.h"
#include "core/accel/simd/shade_lanes-inl.h"
#include "core/accel/sphere_bvh.h"
#include "core/accel/wavefront.h"

namespace {

struct Portable {
    struct V {
        double lane[4];
    };
    struct M {
        bool lane[4];
    };
    template <class F>
    static V Map(F f) {
        V r;
        for (int i = 0; i < 4; ++i) r.lane[i] = f(i);
        return r;
    }
    template <class F>
    static M Test(F f) {
        M r;
        for (int i = 0; i < 4; ++i) r.lane[i] = f(i);
        return r;
    }
    static V Load(const double* p) {
        return Map([&](int i) { return p[i]; });
    }
    static V Broadcast(double v) {
        return Map([&](int) { return v; });
    }
    static void Store(double* p, V v) {
        for (int i = 0; i < 4; ++i) p[i] = v.lane[i];
    }
    static V Add(V a, V b) {
        return Map([&](int i) { return a.lane[i] + b.lane[i]; });
    }
    static V Sub(V a, V b) {
        return Map([&](int i) { return a.lane[i] - b.lane[i]; });
    }
    static V Mul(V a, V b) {
        return Map([&](int i) { return a.lane[i] * b.lane[i]; });
    }
    static V Div(V a, V b) {
        return Map([&](int i) { return a.lane[i] / b.lane[i]; });
    }
    static V Sqrt(V a) {
        return Map([&](int i) { return std::sqrt(a.lane[i]); });
    }
    static V Negate(V a) {
        return Map([&](int i) { return -a.lane[i]; });
    }
    static M Less(V a, V b) {
        return Test([&](int i) { return a.lane[i] < b.lane[i]; });
    }
    static M Greater(V a, V b) {
        return Test([&](int i) { return a.lane[i] > b.lane[i]; });
    }
    static M And(M a, M b) {
        return Test([&](int i) { return a.lane[i] && b.lane[i]; });
    }
    static M Or(M a, M b) {
        return Test([&](int i) { return a.lane[i] || b.lane[i]; });
    }
    static M AndNot(M a, M b) {
        return Test([&](int i) { return !a.lane[i] && b.lane[i]; });
    }
    static V Select(M m, V a, V b) {
        return Map([&](int i) { return m.lane[i] ? a.lane[i] : b.lane[i]; });
    }
    static V Min(V a, V b) {
        return Map([&](int i) { return a.lane[i] < b.lane[i] ? a.lane[i] : b.lane[i]; });
    }
    static V Max(V a, V b) {
        return Map([&](int i) { return a.lane[i] > b.lane[i] ? a.lane[i] : b.lane[i]; });
    }
    static unsigned Bits(M m) {
        unsigned bits = 0;
        for (int i = 0; i < 4; ++i) bits |= m.lane[i] ? 1u << i : 0u;
        return bits;
    }
};

}  // namespace

void FindPacketPortable(const BvhView& bvh, const BvhRay* rays, uint32_t count, BvhHit* hits) {
    FindNearestPacket<Portable>(bvh, rays, count, hits);
}

void ShadePortable(const ShadeBatch& batch) { ShadeBatchLanes<Portable>(batch); }
