// SPDX-License-Identifier: MIT
// A clock cheap enough to read around every nearest-hit query of a frame:
// the processor's time-stamp counter on x86 (constant rate on the machines
// measured here), the steady clock's nanoseconds elsewhere. Ticks become
// seconds by comparing them with the steady clock over a whole frame.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#if defined(_MSC_VER)
#include <intrin.h>
#elif defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

inline uint64_t Ticks() {
#if defined(_M_X64) || defined(__x86_64__) || defined(__i386__)
    return __rdtsc();
#else
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
#endif
}

// What two reads in a row measure, the median of many: the part of the
// clock's own cost that lands inside every timed interval.
inline uint64_t TicksBetweenReads() {
    std::vector<uint64_t> gaps(1001);
    for (uint64_t& gap : gaps) {
        const uint64_t first = Ticks();
        gap = Ticks() - first;
    }
    std::sort(gaps.begin(), gaps.end());
    return gaps[gaps.size() / 2];
}
