// SPDX-License-Identifier: MIT
// Reading a settings file's text: the scan of its first line, then its
// further Key=value lines.
#include "saver/settings_text.h"

#include "core/util/number_parse.h"

namespace {

constexpr std::string_view SphereKey = "NumSpheres=";

// The blanks that scanf's %d skips in the "C" locale.
bool IsScanBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsLineBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsLineBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsLineBlank(text.back())) text.remove_suffix(1);
    return text;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// `lower` is written in lower case.
bool SameWord(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (Lower(text[i]) != lower[i]) return false;
    }
    return true;
}

std::optional<MonitorFrames> MonitorsValue(std::string_view value) {
    if (SameWord(value, "each")) return MonitorFrames::Each;
    if (SameWord(value, "span")) return MonitorFrames::Span;
    if (SameWord(value, "primary")) return MonitorFrames::Primary;
    return std::nullopt;
}

std::optional<BatteryThreads> OnBatteryValue(std::string_view value) {
    if (SameWord(value, "half")) return BatteryThreads::Half;
    if (SameWord(value, "all")) return BatteryThreads::All;
    return std::nullopt;
}

std::optional<uint32_t> NumberValue(std::string_view value, uint32_t max) {
    const std::optional<uint64_t> number = ParseWholeNumber(value, max);
    if (!number) return std::nullopt;
    return static_cast<uint32_t>(*number);
}

// Sets what one further line names; a line that names no key changes nothing.
void ReadLine(std::string_view line, SaverOptions& options) {
    // Files saved by Windows' editors end their lines with CR LF.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) return;
    const std::string_view key = Trimmed(line.substr(0, equals));
    const std::string_view value = Trimmed(line.substr(equals + 1));
    const SaverOptions defaults;
    if (SameWord(key, "monitors")) {
        options.monitors = MonitorsValue(value).value_or(defaults.monitors);
    } else if (SameWord(key, "threads")) {
        options.threads = NumberValue(value, MaxThreadsSetting).value_or(defaults.threads);
    } else if (SameWord(key, "hold")) {
        options.holdSeconds = NumberValue(value, MaxHoldSetting).value_or(defaults.holdSeconds);
    } else if (SameWord(key, "onbattery")) {
        options.onBattery = OnBatteryValue(value).value_or(defaults.onBattery);
    }
}

}  // namespace

std::optional<int32_t> ScanSphereCount(std::string_view text) {
    if (text.substr(0, SphereKey.size()) != SphereKey) return std::nullopt;
    size_t at = SphereKey.size();
    const auto next = [&text, &at] { return at < text.size() ? text[at] : '\0'; };
    while (at < text.size() && IsScanBlank(text[at])) ++at;
    const bool negative = next() == '-';
    if (next() == '-' || next() == '+') ++at;
    if (!IsDigit(next())) return std::nullopt;

    // The magnitude is gathered in 64 bits and stops growing once it is past
    // every 32-bit value, so any number of digits is read without overflow.
    constexpr int64_t Beyond = int64_t{INT32_MAX} + 2;
    int64_t magnitude = 0;
    for (; at < text.size() && IsDigit(text[at]); ++at) {
        if (magnitude < Beyond) magnitude = magnitude * 10 + (text[at] - '0');
    }
    const int64_t value = negative ? -magnitude : magnitude;
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(value);
}

SettingsText ReadSettingsText(std::string_view text) {
    SettingsText read;
    read.sphereCount = ScanSphereCount(text);
    size_t lineEnd = text.find('\n');
    while (lineEnd != std::string_view::npos) {
        const size_t lineStart = lineEnd + 1;
        lineEnd = text.find('\n', lineStart);
        ReadLine(text.substr(lineStart, lineEnd == std::string_view::npos ? std::string_view::npos
                                                                          : lineEnd - lineStart),
                 read.options);
    }
    return read;
}
