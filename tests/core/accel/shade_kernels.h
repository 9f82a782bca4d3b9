// SPDX-License-Identifier: MIT
// The shading kernels this build has, each to be held against the
// straightforward shading; "best" is the AVX2 kernel where the processor
// has it.
#pragma once

#include <utility>
#include <vector>

#include "core/accel/wavefront.h"

inline std::vector<std::pair<const char*, ShadeKernel>> ShadeKernels() {
    std::vector<std::pair<const char*, ShadeKernel>> kernels = {{"best", BestShadeKernel()},
                                                                {"portable", ShadePortable}};
#if defined(__SSE2__) || defined(_M_X64)
    kernels.push_back({"sse2", ShadeSse2});
#endif
#if defined(__wasm_simd128__)
    kernels.push_back({"wasm-simd", ShadeWasmSimd});
#endif
    return kernels;
}
