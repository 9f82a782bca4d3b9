// SPDX-License-Identifier: MIT
// The kernel table: each instruction set gets the two kernels of that set,
// never one of another (which the fast-path tests, whose kernels all give
// the same bits, would not notice), or the portable pair where this build
// has none for it.
#include "core/accel/kernel_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/accel/instruction_set.h"
#include "core/accel/sphere_bvh.h"
#include "core/accel/wavefront.h"

namespace {

struct KnownPair {
    const char* name;
    Kernels kernels;
};

// The pairs this build has besides AVX2's, which exists only in builds with
// it and is told apart from the others by being none of them.
std::vector<KnownPair> KnownPairs() {
    std::vector<KnownPair> pairs = {{"portable", {FindPacketPortable, ShadePortable}}};
#if defined(__SSE2__) || defined(_M_X64)
    pairs.push_back({"sse2", {FindPacketSse2, ShadeSse2}});
#endif
#if defined(__wasm_simd128__)
    pairs.push_back({"wasm-simd", {FindPacketWasmSimd, ShadeWasmSimd}});
#endif
    return pairs;
}

// The name of the pair holding `kernel`'s packet kernel and shading kernel,
// "mixed" when they come from different pairs, "other" when from none.
const char* PairOf(const Kernels& kernel) {
    for (const KnownPair& pair : KnownPairs()) {
        const bool packet = kernel.findPacket == pair.kernels.findPacket;
        const bool shade = kernel.shade == pair.kernels.shade;
        if (packet && shade) return pair.name;
        if (packet || shade) return "mixed";
    }
    return "other";
}

TEST(KernelTable, EachInstructionSetGetsItsOwnPairOrThePortableOne) {
    const struct {
        const char* name;
        InstructionSet set;
        const char* pair;
    } cases[] = {
        {"portable", InstructionSet::Portable, "portable"},
#if defined(__SSE2__) || defined(_M_X64)
        {"sse2", InstructionSet::Sse2, "sse2"},
#else
        {"sse2", InstructionSet::Sse2, "portable"},
#endif
#if defined(__wasm_simd128__)
        {"wasm-simd", InstructionSet::WasmSimd, "wasm-simd"},
#else
        {"wasm-simd", InstructionSet::WasmSimd, "portable"},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(PairOf(KernelsFor(c.set)), c.pair);
    }
    // AVX2's own pair where it is built, else the portable one; never a mix.
    const Kernels avx2 = KernelsFor(InstructionSet::Avx2);
    EXPECT_TRUE(std::string(PairOf(avx2)) == "other" || std::string(PairOf(avx2)) == "portable")
        << PairOf(avx2);
    EXPECT_EQ(avx2.findPacket == FindPacketPortable, avx2.shade == ShadePortable);
}

TEST(KernelTable, BestKernelsAreThoseOfTheBestInstructionSet) {
    const Kernels best = KernelsFor(BestInstructionSet());
    EXPECT_EQ(BestPacketKernel(), best.findPacket);
    EXPECT_EQ(BestShadeKernel(), best.shade);
    EXPECT_STRNE(PairOf(best), "mixed");
}

}  // namespace
