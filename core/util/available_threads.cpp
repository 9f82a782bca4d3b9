// SPDX-License-Identifier: MIT
// The one platform question of the core, kept to this file.
#include "core/util/available_threads.h"

#include <algorithm>
#include <thread>

#if defined(__linux__)
#include <sched.h>

#include <cerrno>
#endif

namespace {

unsigned HardwareThreads() { return std::max(1u, std::thread::hardware_concurrency()); }

#if defined(__linux__)
// The calling thread's affinity, which it inherited from the process unless
// changed; 0 when it cannot be read. The set grows until it holds every
// processor the kernel knows, as machines with more than CPU_SETSIZE exist.
unsigned AffinityThreads() {
    for (int processors = CPU_SETSIZE; processors <= (1 << 20); processors *= 2) {
        cpu_set_t* set = CPU_ALLOC(static_cast<size_t>(processors));
        if (set == nullptr) return 0;
        const size_t size = CPU_ALLOC_SIZE(static_cast<size_t>(processors));
        CPU_ZERO_S(size, set);
        const int result = sched_getaffinity(0, size, set);
        const int error = errno;
        const int count = result == 0 ? CPU_COUNT_S(size, set) : 0;
        CPU_FREE(set);
        if (result == 0) return static_cast<unsigned>(count);
        if (error != EINVAL) return 0;
    }
    return 0;
}
#endif

}  // namespace

unsigned AvailableThreads() {
#if defined(__linux__)
    if (const unsigned allowed = AffinityThreads(); allowed != 0) return allowed;
#endif
    return HardwareThreads();
}
