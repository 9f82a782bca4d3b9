// SPDX-License-Identifier: MIT
// The constants of shading (trace.cpp), in one place because the fast path
// (wavefront.cpp and its lane kernels) must shade with the very same values:
// a drift between copies would change pixels on one path only.
#pragma once

#include <cstdint>

// What a ray that meets no sphere sees: this grey in red, green and blue.
inline constexpr double MissGrey = 0.3;
// The specular highlight's share: (light colour * PowNine(s)) * SpecularWeight.
inline constexpr double SpecularWeight = 0.8;
// v - normal * DotZYX(normal, v * MirrorFactor) mirrors v in the surface.
inline constexpr double MirrorFactor = 2.0;
// A chain of reflections holds at most this many nested Trace calls.
inline constexpr uint32_t MaxTraceDepth = 100;
