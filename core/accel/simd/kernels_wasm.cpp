// SPDX-License-Identifier: MIT
// The nearest-hit and shading kernels on pairs of WebAssembly SIMD registers
// (f64x2), lane for lane the operations of the SSE2 kernel; built only for
// WebAssembly with SIMD (-msimd128). WebAssembly has no fused multiply-add
// outside its relaxed extension, which is not enabled.
#include <wasm_simd128.h>

#include <cstdint>

#include "core/accel/simd/packet_traversal-inl.h"
#include "core/accel/simd/shade_lanes-inl.h"
#include "core/accel/sphere_bvh.h"
#include "core/accel/wavefront.h"

namespace {

struct WasmSimd {
    struct V {
        v128_t low, high;
    };
    using M = V;
    static V Load(const double* p) { return {wasm_v128_load(p), wasm_v128_load(p + 2)}; }
    static V Broadcast(double v) { return {wasm_f64x2_splat(v), wasm_f64x2_splat(v)}; }
    template <class F>
    static V Map(F f) {
        return {wasm_f64x2_make(f(0), f(1)), wasm_f64x2_make(f(2), f(3))};
    }
    static void Store(double* p, V v) {
        wasm_v128_store(p, v.low);
        wasm_v128_store(p + 2, v.high);
    }
    static V Add(V a, V b) {
        return {wasm_f64x2_add(a.low, b.low), wasm_f64x2_add(a.high, b.high)};
    }
    static V Sub(V a, V b) {
        return {wasm_f64x2_sub(a.low, b.low), wasm_f64x2_sub(a.high, b.high)};
    }
    static V Mul(V a, V b) {
        return {wasm_f64x2_mul(a.low, b.low), wasm_f64x2_mul(a.high, b.high)};
    }
    static V Div(V a, V b) {
        return {wasm_f64x2_div(a.low, b.low), wasm_f64x2_div(a.high, b.high)};
    }
    static V Sqrt(V a) { return {wasm_f64x2_sqrt(a.low), wasm_f64x2_sqrt(a.high)}; }
    static V Negate(V a) { return {wasm_f64x2_neg(a.low), wasm_f64x2_neg(a.high)}; }
    static M Less(V a, V b) { return {wasm_f64x2_lt(a.low, b.low), wasm_f64x2_lt(a.high, b.high)}; }
    static M Greater(V a, V b) {
        return {wasm_f64x2_gt(a.low, b.low), wasm_f64x2_gt(a.high, b.high)};
    }
    static M And(M a, M b) { return {wasm_v128_and(a.low, b.low), wasm_v128_and(a.high, b.high)}; }
    static M Or(M a, M b) { return {wasm_v128_or(a.low, b.low), wasm_v128_or(a.high, b.high)}; }
    // !a && b; wasm_v128_andnot(x, y) is x & ~y.
    static M AndNot(M a, M b) {
        return {wasm_v128_andnot(b.low, a.low), wasm_v128_andnot(b.high, a.high)};
    }
    static V Select(M m, V a, V b) {
        return {wasm_v128_bitselect(a.low, b.low, m.low),
                wasm_v128_bitselect(a.high, b.high, m.high)};
    }
    // The SSE2 rule, a < b ? a : b (a > b ? a : b): pmin(x, y) is
    // y < x ? y : x, pmax(x, y) is x < y ? y : x.
    static V Min(V a, V b) {
        return {wasm_f64x2_pmin(b.low, a.low), wasm_f64x2_pmin(b.high, a.high)};
    }
    static V Max(V a, V b) {
        return {wasm_f64x2_pmax(b.low, a.low), wasm_f64x2_pmax(b.high, a.high)};
    }
    static unsigned Bits(M m) {
        return wasm_i64x2_bitmask(m.low) | (wasm_i64x2_bitmask(m.high) << 2);
    }
};

}  // namespace

void FindPacketWasmSimd(const BvhView& bvh, const BvhRay* rays, uint32_t count, BvhHit* hits) {
    FindNearestPacket<WasmSimd>(bvh, rays, count, hits);
}

void ShadeWasmSimd(const ShadeBatch& batch) { ShadeBatchLanes<WasmSimd>(batch); }
