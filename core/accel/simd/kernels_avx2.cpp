// SPDX-License-Identifier: MIT
// The nearest-hit and shading kernels on four-lane AVX registers. This file
// alone is built with -mavx2 (never -mfma: no fused multiply-add), so none of
// its code may be shared with other files (lanes.h; the test
// kernel_symbols.cmake checks its object). Called only where the processor
// has AVX2 (instruction_set.cpp, kernel_table.cpp).
#include <immintrin.h>

#include <cstdint>

#include "core/accel/simd/packet_traversal-inl.h"
#include "core/accel/simd/shade_lanes-inl.h"
#include "core/accel/sphere_bvh.h"
#include "core/accel/wavefront.h"

namespace {

struct Avx2 {
    using V = __m256d;
    using M = __m256d;
    static V Load(const double* p) { return _mm256_loadu_pd(p); }
    static V Broadcast(double v) { return _mm256_set1_pd(v); }
    template <class F>
    static V Map(F f) {
        return _mm256_setr_pd(f(0), f(1), f(2), f(3));
    }
    static void Store(double* p, V v) { _mm256_storeu_pd(p, v); }
    static V Add(V a, V b) { return _mm256_add_pd(a, b); }
    static V Sub(V a, V b) { return _mm256_sub_pd(a, b); }
    static V Mul(V a, V b) { return _mm256_mul_pd(a, b); }
    static V Div(V a, V b) { return _mm256_div_pd(a, b); }
    static V Sqrt(V a) { return _mm256_sqrt_pd(a); }
    static V Negate(V a) { return _mm256_xor_pd(a, _mm256_set1_pd(-0.0)); }
    static M Less(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_LT_OQ); }
    static M Greater(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_GT_OQ); }
    static M And(M a, M b) { return _mm256_and_pd(a, b); }
    static M Or(M a, M b) { return _mm256_or_pd(a, b); }
    static M AndNot(M a, M b) { return _mm256_andnot_pd(a, b); }
    static V Select(M m, V a, V b) { return _mm256_blendv_pd(b, a, m); }
    // The instructions' own rule: the second operand unless a < b (a > b).
    static V Min(V a, V b) { return _mm256_min_pd(a, b); }
    static V Max(V a, V b) { return _mm256_max_pd(a, b); }
    static unsigned Bits(M m) { return static_cast<unsigned>(_mm256_movemask_pd(m)); }
};

}  // namespace

void FindPacketAvx2(const BvhView& bvh, const BvhRay* rays, uint32_t count, BvhHit* hits) {
    FindNearestPacket<Avx2>(bvh, rays, count, hits);
}

void ShadeAvx2(const ShadeBatch& batch) { ShadeBatchLanes<Avx2>(batch); }
