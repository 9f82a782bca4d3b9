// SPDX-License-Identifier: MIT
// The kernels of each instruction set, side by side: the one place that
// turns a processor's instruction set into the functions the fast path calls.
#pragma once

#include "core/accel/instruction_set.h"
#include "core/accel/sphere_bvh.h"
#include "core/accel/wavefront.h"

struct Kernels {
    PacketKernel findPacket;
    ShadeKernel shade;
};

// The kernels built for `set`; the portable ones where this build has none
// for it. Every entry gives the same bits; only where the processor runs
// `set` may its kernels be called.
Kernels KernelsFor(InstructionSet set);
