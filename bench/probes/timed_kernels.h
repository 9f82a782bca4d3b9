// SPDX-License-Identifier: MIT
// Kernels that time this processor's best ones call by call, for a frame on
// one thread: how much of it the nearest-hit query and the lane shading take.
#pragma once

#include <cstdint>

#include "core/accel/kernel_table.h"

struct KernelTimes {
    uint64_t queryTicks = 0;
    uint64_t shadeTicks = 0;
    uint64_t queryCalls = 0;
    uint64_t shadeCalls = 0;
};

// While it lives, `kernels` time into `times`. The kernels keep no state of
// their own but this object: one at a time (a second throws
// std::logic_error), and its frame on one thread.
class KernelTimer {
  public:
    KernelTimer();
    ~KernelTimer();
    KernelTimer(const KernelTimer&) = delete;
    KernelTimer& operator=(const KernelTimer&) = delete;

    const Kernels kernels;
    const Kernels best;
    KernelTimes times;
};
