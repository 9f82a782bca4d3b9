// SPDX-License-Identifier: MIT
#include "core/accel/instruction_set.h"

InstructionSet BestInstructionSet() {
#if defined(GLINTOR_AVX2_KERNEL)
    // The initialisation makes the query safe before the runtime has run
    // its own, e.g. from a static initialiser.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return InstructionSet::Avx2;
#endif
#if defined(__SSE2__) || defined(_M_X64)
    return InstructionSet::Sse2;
#elif defined(__wasm_simd128__)
    return InstructionSet::WasmSimd;
#else
    return InstructionSet::Portable;
#endif
}
