// SPDX-License-Identifier: MIT
// Strict whole numbers: every digit of the base and nothing else, up to the
// bound, with no overflow however long the text, narrow and wide alike.
#include "core/util/number_parse.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

struct Case {
    std::string text;
    uint64_t max;
    unsigned base;
    std::optional<uint64_t> value;
};

TEST(ParseWholeNumber, AcceptsOnlyDigitsUpToTheBound) {
    const uint64_t Max64 = UINT64_MAX;
    const Case cases[] = {
        {"0", 0, 10, 0},
        {"7", 7, 10, 7},
        {"8", 7, 10, std::nullopt},
        {"1000000", 1000000, 10, 1000000},
        {"1000001", 1000000, 10, std::nullopt},
        {"0000000000000000000000000042", 100, 10, 42},
        {"4294967295", UINT32_MAX, 10, UINT32_MAX},
        {"4294967296", UINT32_MAX, 10, std::nullopt},
        {"18446744073709551615", Max64, 10, Max64},
        {"18446744073709551616", Max64, 10, std::nullopt},
        {"99999999999999999999999", Max64, 10, std::nullopt},
        {"", 100, 10, std::nullopt},
        {"-1", 100, 10, std::nullopt},
        {"+5", 100, 10, std::nullopt},
        {" 5", 100, 10, std::nullopt},
        {"5 ", 100, 10, std::nullopt},
        {"5x", 100, 10, std::nullopt},
        {"1e3", 10000, 10, std::nullopt},
        {"a", 100, 10, std::nullopt},
        {"2a00007", UINT32_MAX, 16, 0x2a00007},
        {"DeadBeef", UINT32_MAX, 16, 0xdeadbeef},
        {"100000000", UINT32_MAX, 16, std::nullopt},
        {"ffffffffffffffff", Max64, 16, Max64},
        {"10000000000000000", Max64, 16, std::nullopt},
        {"0x10", 100, 16, std::nullopt},
        {"g", 100, 16, std::nullopt},
        {"f", 9, 16, std::nullopt},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE("'" + test.text + "' base " + std::to_string(test.base) + " max " +
                     std::to_string(test.max));
        EXPECT_EQ(ParseWholeNumber(test.text, test.max, test.base), test.value);
        const std::wstring wide(test.text.begin(), test.text.end());
        EXPECT_EQ(ParseWholeNumber(wide, test.max, test.base), test.value);
    }
}

TEST(ParseWholeNumber, WideCharactersBeyondAsciiAreNoDigits) {
    // Fullwidth digit one, and a character whose low byte is '1'.
    EXPECT_EQ(ParseWholeNumber(std::wstring(L"\xFF11"), 100), std::nullopt);
    EXPECT_EQ(ParseWholeNumber(std::wstring(L"\x0131"), 100), std::nullopt);
}

}  // namespace
