// SPDX-License-Identifier: MIT
// "All threads" follows the processors the process may run on, not the
// machine's: under taskset or a container's cpuset the two differ.
#include "core/util/available_threads.h"

#include <gtest/gtest.h>

#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace {

#if defined(__linux__)
TEST(AvailableThreads, FollowsTheAffinity) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    EXPECT_EQ(AvailableThreads(), static_cast<unsigned>(CPU_COUNT(&allowed)));

    // A thread of its own narrows its affinity (a thread's is its own and
    // inherited by the threads it starts) to each count from 1 to 3.
    for (int wanted = 1; wanted <= 3 && wanted <= CPU_COUNT(&allowed); ++wanted) {
        SCOPED_TRACE(wanted);
        cpu_set_t narrowed;
        CPU_ZERO(&narrowed);
        int taken = 0;
        for (size_t cpu = 0; cpu < CPU_SETSIZE && taken < wanted; ++cpu) {
            if (CPU_ISSET(cpu, &allowed)) {
                CPU_SET(cpu, &narrowed);
                ++taken;
            }
        }
        unsigned seen = 0;
        std::thread([&] {
            if (sched_setaffinity(0, sizeof narrowed, &narrowed) == 0) seen = AvailableThreads();
        }).join();
        EXPECT_EQ(seen, static_cast<unsigned>(wanted));
    }
}
#endif

TEST(AvailableThreads, IsAtLeastOneAndNoMoreThanTheMachineHas) {
    const unsigned available = AvailableThreads();
    EXPECT_GE(available, 1u);
    if (std::thread::hardware_concurrency() != 0) {
        EXPECT_LE(available, std::thread::hardware_concurrency());
    }
}

}  // namespace
