// Reading and writing the settings file.
#include "saver/settings_file.h"

#include <string>

#include "core/limits.h"

#ifdef _WIN32
#include <windows.h>
#endif

int32_t SphereCountSetting = 0;

namespace {

constexpr char Key[] = "NumSpheres=";

// The blanks that scanf's %d skips in the "C" locale.
bool IsBlank(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(int c) { return c >= '0' && c <= '9'; }

// Puts the freshly written file in place of the old one in a single step.
bool ReplaceFile(const char* from, const char* to) {
#ifdef _WIN32
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
    return std::rename(from, to) == 0;
#endif
}

}  // namespace

std::optional<int32_t> ScanSettings(std::FILE* file) {
    for (const char* k = Key; *k != '\0'; ++k) {
        if (std::fgetc(file) != *k) return std::nullopt;
    }
    int c = std::fgetc(file);
    while (IsBlank(c)) c = std::fgetc(file);
    const bool negative = c == '-';
    if (c == '-' || c == '+') c = std::fgetc(file);
    if (!IsDigit(c)) return std::nullopt;

    // The magnitude is gathered in 64 bits and stops growing once it is past
    // every 32-bit value, so any number of digits is read without overflow.
    constexpr int64_t Beyond = int64_t{INT32_MAX} + 2;
    int64_t magnitude = 0;
    for (; IsDigit(c); c = std::fgetc(file)) {
        if (magnitude < Beyond) magnitude = magnitude * 10 + (c - '0');
    }
    const int64_t value = negative ? -magnitude : magnitude;
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(value);
}

void ReadSettingsFile(const char* path) {
    std::FILE* file = std::fopen(path, "r");
    if (file == nullptr) {
        SphereCountSetting = DefaultSphereCount;
        return;
    }
    if (const std::optional<int32_t> value = ScanSettings(file)) SphereCountSetting = *value;
    std::fclose(file);
}

void ReadSettingsFile() { ReadSettingsFile(SettingsFilePath); }

bool WriteSettingsFile(const char* path) {
    char text[32];
    const int length = std::snprintf(text, sizeof text, "NumSpheres=%d", SphereCountSetting);
    const std::string temporary = std::string(path) + ".new";

    std::FILE* file = std::fopen(temporary.c_str(), "w");
    if (file == nullptr) return false;
    const bool written =
        std::fwrite(text, 1, static_cast<size_t>(length), file) == static_cast<size_t>(length) &&
        std::fflush(file) == 0;
    const bool closed = std::fclose(file) == 0;
    if (written && closed && ReplaceFile(temporary.c_str(), path)) return true;
    std::remove(temporary.c_str());
    return false;
}

bool WriteSettingsFile() { return WriteSettingsFile(SettingsFilePath); }

uint32_t SceneSphereCount(int32_t setting) {
    if (setting < 0) return 0;
    const auto count = static_cast<uint32_t>(setting);
    return count > MaxSphereCount ? MaxSphereCount : count;
}
