// SPDX-License-Identifier: MIT
// A promise a fuzz target checks: broken, it is a finding. It says which,
// then aborts, which libFuzzer reports with the input that broke it.
#pragma once

#include <cstdio>
#include <cstdlib>

inline void Require(bool kept, const char* promise) {
    if (kept) return;
    std::fprintf(stderr, "broken promise: %s\n", promise);
    std::abort();
}
