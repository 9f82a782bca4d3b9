// SPDX-License-Identifier: MIT
// Reading and writing the settings file.
#include "saver/settings_file.h"

#include <cstdlib>
#include <system_error>

#include "core/model/limits.h"

#ifdef _WIN32
#include <windows.h>
#endif

int32_t SphereCountSetting = 0;

namespace {

namespace fs = std::filesystem;

constexpr char Key[] = "NumSpheres=";

// The blanks that scanf's %d skips in the "C" locale.
bool IsBlank(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(int c) { return c >= '0' && c <= '9'; }

// Paths are wide on Windows: a user's folder may hold characters that the
// ANSI code page lacks.
std::FILE* OpenSettings(const fs::path& path, bool forWriting) {
#ifdef _WIN32
    return _wfopen(path.c_str(), forWriting ? L"w" : L"r");
#else
    return std::fopen(path.c_str(), forWriting ? "w" : "r");
#endif
}

// Puts the freshly written file in place of the old one in a single step.
bool MoveIntoPlace(const fs::path& from, const fs::path& to) {
#ifdef _WIN32
    return MoveFileExW(from.c_str(), to.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
    return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

// True when the file is gone, also when there was none or its folder is
// not a folder.
bool RemoveFile(const fs::path& path) {
    std::error_code error;
    fs::remove(path, error);
    if (!error) return true;
    std::error_code unknown;
    return !fs::exists(path, unknown) && !unknown;
}

// Sets SphereCountSetting from the file when it holds a value; false when
// the file cannot be opened.
bool ReadSettingsFrom(const fs::path& path) {
    std::FILE* file = OpenSettings(path, false);
    if (file == nullptr) return false;
    if (const std::optional<int32_t> value = ScanSettings(file)) SphereCountSetting = *value;
    std::fclose(file);
    return true;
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

SettingsPaths DefaultSettingsPaths() {
    SettingsPaths paths{SettingsFilePath, {}};
#ifdef _WIN32
    const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
#else
    const char* local = std::getenv("LOCALAPPDATA");
#endif
    // A relative folder would put the file wherever the saver happens to run.
    if (local != nullptr && fs::path(local).is_absolute()) {
        paths.perUser = fs::path(local) / "Glintor" / "glintor.cfg";
    }
    return paths;
}

void ReadSettingsFile(const fs::path& path) {
    if (!ReadSettingsFrom(path)) SphereCountSetting = static_cast<int32_t>(DefaultSphereCount);
}

void ReadSettingsFile(const SettingsPaths& paths) {
    if (!paths.perUser.empty() && ReadSettingsFrom(paths.perUser)) return;
    ReadSettingsFile(paths.shared);
}

void ReadSettingsFile() { ReadSettingsFile(DefaultSettingsPaths()); }

bool WriteSettingsFile(const fs::path& path) {
    char text[32];
    const int length = std::snprintf(text, sizeof text, "NumSpheres=%d", SphereCountSetting);
    fs::path temporary = path;
    temporary += ".new";

    std::FILE* file = OpenSettings(temporary, true);
    if (file == nullptr) return false;
    const bool written =
        std::fwrite(text, 1, static_cast<size_t>(length), file) == static_cast<size_t>(length) &&
        std::fflush(file) == 0;
    const bool closed = std::fclose(file) == 0;
    if (written && closed && MoveIntoPlace(temporary, path)) return true;
    RemoveFile(temporary);
    return false;
}

bool WriteSettingsFile(const SettingsPaths& paths) {
    if (WriteSettingsFile(paths.shared)) {
        // A per-user file left behind would win over the value just saved.
        return paths.perUser.empty() || RemoveFile(paths.perUser) ||
               WriteSettingsFile(paths.perUser);
    }
    if (paths.perUser.empty()) return false;
    std::error_code ignored;
    fs::create_directories(paths.perUser.parent_path(), ignored);
    return WriteSettingsFile(paths.perUser);
}

bool WriteSettingsFile() { return WriteSettingsFile(DefaultSettingsPaths()); }

uint32_t SceneSphereCount(int32_t setting) {
    if (setting < 0) return 0;
    const auto count = static_cast<uint32_t>(setting);
    return count > MaxSphereCount ? MaxSphereCount : count;
}
