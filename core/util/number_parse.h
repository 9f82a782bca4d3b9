// SPDX-License-Identifier: MIT
// Strict whole numbers, as the front ends read them from command lines: the
// whole text is one or more digits of the base and nothing else (no sign, no
// blank, no suffix, so "-1" or "12k" is refused rather than half read), and
// the value is at most a given bound. Each front end keeps its own rules on
// top (a cap on the digits, a zero refused) and its own error messages.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// `base` is 10 or 16 (digits 0-9, a-f and A-F, without any 0x prefix).
std::optional<uint64_t> ParseWholeNumber(std::string_view text, uint64_t max, unsigned base = 10);
// The same for wide text, as Windows hands out command lines.
std::optional<uint64_t> ParseWholeNumber(std::wstring_view text, uint64_t max, unsigned base = 10);
