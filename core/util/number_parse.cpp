// SPDX-License-Identifier: MIT
// Whole numbers of one base, checked digit by digit against their bound.
#include "core/util/number_parse.h"

namespace {

// The digit's value, or base (never a digit) when it is none of the base's.
template <class Char>
uint64_t DigitValue(Char c, unsigned base) {
    if (c >= Char('0') && c <= Char('9')) return static_cast<uint64_t>(c - Char('0'));
    if (base == 16 && c >= Char('a') && c <= Char('f'))
        return static_cast<uint64_t>(c - Char('a')) + 10;
    if (base == 16 && c >= Char('A') && c <= Char('F'))
        return static_cast<uint64_t>(c - Char('A')) + 10;
    return base;
}

template <class Char>
std::optional<uint64_t> Parse(std::basic_string_view<Char> text, uint64_t max, unsigned base) {
    if (text.empty()) return std::nullopt;
    uint64_t value = 0;
    for (const Char c : text) {
        const uint64_t digit = DigitValue(c, base);
        if (digit >= base) return std::nullopt;
        // Checked before the step, so no value beyond `max` (nor beyond 64
        // bits) is ever formed, however many digits follow.
        if (digit > max || value > (max - digit) / base) return std::nullopt;
        value = value * base + digit;
    }
    return value;
}

}  // namespace

std::optional<uint64_t> ParseWholeNumber(std::string_view text, uint64_t max, unsigned base) {
    return Parse(text, max, base);
}

std::optional<uint64_t> ParseWholeNumber(std::wstring_view text, uint64_t max, unsigned base) {
    return Parse(text, max, base);
}
