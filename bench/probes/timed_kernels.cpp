// SPDX-License-Identifier: MIT
#include "bench/probes/timed_kernels.h"

#include <stdexcept>

#include "bench/probes/tick_clock.h"

namespace {

KernelTimer* active = nullptr;

void TimedFindPacket(const BvhView& view, const BvhRay* rays, uint32_t count, BvhHit* hits) {
    const uint64_t start = Ticks();
    active->best.findPacket(view, rays, count, hits);
    active->times.queryTicks += Ticks() - start;
    active->times.queryCalls += 1;
}

void TimedShade(const ShadeBatch& batch) {
    const uint64_t start = Ticks();
    active->best.shade(batch);
    active->times.shadeTicks += Ticks() - start;
    active->times.shadeCalls += 1;
}

}  // namespace

KernelTimer::KernelTimer()
    : kernels{TimedFindPacket, TimedShade}, best{BestPacketKernel(), BestShadeKernel()} {
    if (active != nullptr) throw std::logic_error("one kernel timer at a time");
    active = this;
}

KernelTimer::~KernelTimer() { active = nullptr; }
