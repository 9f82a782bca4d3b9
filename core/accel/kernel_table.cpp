// SPDX-License-Identifier: MIT
#include "core/accel/kernel_table.h"

Kernels KernelsFor(InstructionSet set) {
    switch (set) {
#if defined(GLINTOR_AVX2_KERNEL)
        case InstructionSet::Avx2:
            return {FindPacketAvx2, ShadeAvx2};
#endif
#if defined(__SSE2__) || defined(_M_X64)
        case InstructionSet::Sse2:
            return {FindPacketSse2, ShadeSse2};
#endif
#if defined(__wasm_simd128__)
        case InstructionSet::WasmSimd:
            return {FindPacketWasmSimd, ShadeWasmSimd};
#endif
        default:
            return {FindPacketPortable, ShadePortable};
    }
}

PacketKernel BestPacketKernel() { return KernelsFor(BestInstructionSet()).findPacket; }

ShadeKernel BestShadeKernel() { return KernelsFor(BestInstructionSet()).shade; }
