// SPDX-License-Identifier: MIT
// The scene's pseudo-random generator: the portable example generator of the
// C standard, kept here so that one seed gives one scene on every platform
// rather than whatever the runtime library's rand() happens to be.
#pragma once

#include <cstdint>

struct RandomGenerator {
    uint32_t state = 1;

    explicit RandomGenerator(uint32_t seed) : state(seed) {}

    // A value in 0 to 32767. Unsigned arithmetic wraps modulo 2^32 as the
    // generator requires.
    uint32_t Next() {
        state = state * 1103515245u + 12345u;
        return (state / 65536u) % 32768u;
    }
};
