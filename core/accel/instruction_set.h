// SPDX-License-Identifier: MIT
// Which of the core's kernel builds this processor runs: the AVX2 one where
// the processor (and the system, which must save the AVX registers) has it,
// SSE2 on any other x86-64, WebAssembly SIMD in a build for it, portable C++
// elsewhere.
#pragma once

enum class InstructionSet { Avx2, Sse2, WasmSimd, Portable };

InstructionSet BestInstructionSet();
