// SPDX-License-Identifier: MIT
// The strict number parser against a plain reading of its contract, on any
// text, bound and base, narrow and wide: digits of the base only, at least
// one, and a value no greater than the bound, however many digits there are.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/util/number_parse.h"
#include "tests/fuzz/require.h"

namespace {

// The value of the text as a mathematician reads it, saturated once it is
// past every 64-bit value.
template <class Char>
std::optional<uint64_t> Expected(std::basic_string_view<Char> text, uint64_t max, unsigned base) {
    constexpr std::string_view Digits = "0123456789abcdef";
    if (text.empty()) return std::nullopt;
    unsigned __int128 value = 0;
    constexpr unsigned __int128 Beyond = static_cast<unsigned __int128>(UINT64_MAX) + 1;
    for (const Char c : text) {
        const auto code = static_cast<uint32_t>(static_cast<std::make_unsigned_t<Char>>(c));
        if (code >= 128) return std::nullopt;
        const char lower = static_cast<char>(code >= 'A' && code <= 'Z' ? code + 32 : code);
        const size_t digit = Digits.find(lower);
        if (digit == std::string_view::npos || digit >= base) return std::nullopt;
        value = value * base + digit;
        if (value > Beyond) value = Beyond;
    }
    if (value > max) return std::nullopt;
    return static_cast<uint64_t>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const unsigned base = input.ConsumeBool() ? 16 : 10;
    // Bounds near the values that matter as often as any other.
    uint64_t max = input.ConsumeIntegral<uint64_t>();
    switch (input.ConsumeIntegralInRange<int>(0, 3)) {
        case 0:
            max = UINT64_MAX - (max % 16);
            break;
        case 1:
            max %= 1025;
            break;
        default:
            break;
    }
    const bool wideUnits = input.ConsumeBool();
    const std::string text = input.ConsumeRemainingBytesAsString();

    Require(ParseWholeNumber(std::string_view(text), max, base) ==
                Expected(std::string_view(text), max, base),
            "the value of the narrow text");
    // Wide text as Windows hands it out: the same bytes widened, or pairs of
    // them as UTF-16 units, some of whose low bytes are digits.
    std::wstring wide;
    if (wideUnits) {
        for (size_t i = 0; i + 1 < text.size(); i += 2) {
            wide.push_back(static_cast<wchar_t>(static_cast<uint8_t>(text[i]) |
                                                static_cast<uint8_t>(text[i + 1]) << 8));
        }
    } else {
        for (const char c : text) wide.push_back(static_cast<wchar_t>(static_cast<uint8_t>(c)));
    }
    Require(ParseWholeNumber(std::wstring_view(wide), max, base) ==
                Expected(std::wstring_view(wide), max, base),
            "the value of the wide text");
    return 0;
}
