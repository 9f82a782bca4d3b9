// SPDX-License-Identifier: MIT
// How many threads "all" means: one per processor this process may run on.
// On Linux that is its CPU affinity (taskset, a container's cpuset), which can
// be far fewer than the machine's processors; elsewhere the hardware's count.
#pragma once

// At least 1.
unsigned AvailableThreads();
