// SPDX-License-Identifier: MIT
// The contract between the kernels (bvh_traversal-inl.h,
// packet_traversal-inl.h, shade_lanes-inl.h) and the lane types of the kernel
// files (kernels_avx2.cpp, kernels_sse2.cpp, kernels_portable.cpp,
// kernels_wasm.cpp): four doubles side by side, and every operation the
// kernels perform on them. The kernels' bits are the scalar code's bits only
// if each operation is exactly what is written here, in every lane:
//   Load(p), Store(p, v)       four doubles from and to p[0..3], unchanged
//   Broadcast(x)               x in every lane
//   Map(f)                     f(i) in lane i, for a callable f(int) -> double
//   Add, Sub, Mul, Div, Sqrt   the IEEE operation, rounded once to nearest
//                              (no fused multiply-add, no flush to zero)
//   Negate(a)                  a with its sign bit flipped (0 becomes -0)
//   Less(a, b), Greater(a, b)  a < b, a > b; false where either is NaN
//   And, Or                    of masks, lane by lane
//   AndNot(a, b)               !a && b
//   Select(m, a, b)            m ? a : b
//   Min(a, b), Max(a, b)       a < b ? a : b and a > b ? a : b: the second
//                              operand for ties, -0 against 0 and NaN
//   Bits(m)                    lane i's mask as bit i (bits 0 to 3)
// This header emits no code: it names what a lane type must offer, which
// every kernel template takes as its parameter Ops.
//
// Each kernel file is compiled for its own instruction set, so none of its
// code may be shared with another file: the linker keeps one copy of an
// inline function or template instance for the whole program, and an AVX2
// copy would then run on processors without AVX2. The kernel headers
// therefore put everything in an unnamed namespace, and each kernel file
// defines its lane type in one too, which gives every instance internal
// linkage. The test kernel_symbols.cmake checks the AVX2 object for it.
#pragma once

#include <concepts>

// For the kernels' small steps, which sit in their innermost loops: a call
// there costs more than the step.
#if defined(__GNUC__)
#define AlwaysInline __attribute__((always_inline)) inline
#elif defined(_MSC_VER)
#define AlwaysInline __forceinline
#else
#define AlwaysInline inline
#endif

template <class Ops>
concept LaneOperations = requires(const double* in, double* out, double x, double (*f)(int),
                                  typename Ops::V a, typename Ops::M m) {
    { Ops::Load(in) } -> std::same_as<typename Ops::V>;
    { Ops::Broadcast(x) } -> std::same_as<typename Ops::V>;
    { Ops::Map(f) } -> std::same_as<typename Ops::V>;
    Ops::Store(out, a);
    { Ops::Add(a, a) } -> std::same_as<typename Ops::V>;
    { Ops::Sub(a, a) } -> std::same_as<typename Ops::V>;
    { Ops::Mul(a, a) } -> std::same_as<typename Ops::V>;
    { Ops::Div(a, a) } -> std::same_as<typename Ops::V>;
    { Ops::Sqrt(a) } -> std::same_as<typename Ops::V>;
    { Ops::Negate(a) } -> std::same_as<typename Ops::V>;
    { Ops::Less(a, a) } -> std::same_as<typename Ops::M>;
    { Ops::Greater(a, a) } -> std::same_as<typename Ops::M>;
    { Ops::And(m, m) } -> std::same_as<typename Ops::M>;
    { Ops::Or(m, m) } -> std::same_as<typename Ops::M>;
    { Ops::AndNot(m, m) } -> std::same_as<typename Ops::M>;
    { Ops::Select(m, a, a) } -> std::same_as<typename Ops::V>;
    { Ops::Min(a, a) } -> std::same_as<typename Ops::V>;
    { Ops::Max(a, a) } -> std::same_as<typename Ops::V>;
    { Ops::Bits(m) } -> std::same_as<unsigned>;
};
