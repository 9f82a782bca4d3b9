// SPDX-License-Identifier: MIT
// The nearest-hit kernel on pairs of SSE2 registers: every x86-64 processor
// has them.
#include <emmintrin.h>

#include <cstdint>

#include "core/accel/simd/packet_traversal-inl.h"
#include "core/accel/simd/shade_lanes-inl.h"
#include "core/accel/sphere_bvh.h"
#include "core/accel/wavefront.h"

namespace {

struct Sse2 {
    struct V {
        __m128d low, high;
    };
    using M = V;
    static V Load(const double* p) { return {_mm_loadu_pd(p), _mm_loadu_pd(p + 2)}; }
    static V Broadcast(double v) { return {_mm_set1_pd(v), _mm_set1_pd(v)}; }
    template <class F>
    static V Map(F f) {
        return {_mm_setr_pd(f(0), f(1)), _mm_setr_pd(f(2), f(3))};
    }
    static void Store(double* p, V v) {
        _mm_storeu_pd(p, v.low);
        _mm_storeu_pd(p + 2, v.high);
    }
    static V Add(V a, V b) { return {_mm_add_pd(a.low, b.low), _mm_add_pd(a.high, b.high)}; }
    static V Sub(V a, V b) { return {_mm_sub_pd(a.low, b.low), _mm_sub_pd(a.high, b.high)}; }
    static V Mul(V a, V b) { return {_mm_mul_pd(a.low, b.low), _mm_mul_pd(a.high, b.high)}; }
    static V Div(V a, V b) { return {_mm_div_pd(a.low, b.low), _mm_div_pd(a.high, b.high)}; }
    static V Sqrt(V a) { return {_mm_sqrt_pd(a.low), _mm_sqrt_pd(a.high)}; }
    static V Negate(V a) {
        const __m128d sign = _mm_set1_pd(-0.0);
        return {_mm_xor_pd(a.low, sign), _mm_xor_pd(a.high, sign)};
    }
    static M Less(V a, V b) { return {_mm_cmplt_pd(a.low, b.low), _mm_cmplt_pd(a.high, b.high)}; }
    static M Greater(V a, V b) {
        return {_mm_cmpgt_pd(a.low, b.low), _mm_cmpgt_pd(a.high, b.high)};
    }
    static M And(M a, M b) { return {_mm_and_pd(a.low, b.low), _mm_and_pd(a.high, b.high)}; }
    static M Or(M a, M b) { return {_mm_or_pd(a.low, b.low), _mm_or_pd(a.high, b.high)}; }
    static M AndNot(M a, M b) {
        return {_mm_andnot_pd(a.low, b.low), _mm_andnot_pd(a.high, b.high)};
    }
    static V Select(M m, V a, V b) {
        return {_mm_or_pd(_mm_and_pd(m.low, a.low), _mm_andnot_pd(m.low, b.low)),
                _mm_or_pd(_mm_and_pd(m.high, a.high), _mm_andnot_pd(m.high, b.high))};
    }
    // The instructions' own rule: the second operand unless a < b (a > b).
    static V Min(V a, V b) { return {_mm_min_pd(a.low, b.low), _mm_min_pd(a.high, b.high)}; }
    static V Max(V a, V b) { return {_mm_max_pd(a.low, b.low), _mm_max_pd(a.high, b.high)}; }
    static unsigned Bits(M m) {
        return static_cast<unsigned>(_mm_movemask_pd(m.low) | (_mm_movemask_pd(m.high) << 2));
    }
};

}  // namespace

void FindPacketSse2(const BvhView& bvh, const BvhRay* rays, uint32_t count, BvhHit* hits) {
    FindNearestPacket<Sse2>(bvh, rays, count, hits);
}

void ShadeSse2(const ShadeBatch& batch) { ShadeBatchLanes<Sse2>(batch); }
