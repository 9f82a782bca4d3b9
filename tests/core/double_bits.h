// SPDX-License-Identifier: MIT
// A double's 64 bits, so that tests compare results bit for bit (and tell
// 0 from -0 and one NaN from another) rather than by value.
#pragma once

#include <bit>
#include <cstdint>

inline uint64_t Bits(double value) { return std::bit_cast<uint64_t>(value); }
