// The kernels the fast path calls, side by side, so that a frame can be
// handed a set other than this processor's best.
#pragma once

#include "core/accel/sphere_bvh.h"
#include "core/accel/wavefront.h"

struct Kernels {
    PacketKernel findPacket;
    ShadeKernel shade;
};
