// SPDX-License-Identifier: MIT
// Reading and writing the settings file. Files are opened in binary mode,
// so that a save keeps the further lines byte for byte (Windows' text mode
// would end a file at a Ctrl-Z); what the first line reads as is the same
// either way, since a carriage return is a blank to its scan.
#include "saver/settings_file.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <system_error>

#include "core/model/limits.h"

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <shlobj.h>
#endif

int32_t SphereCountSetting = 0;

namespace {

namespace fs = std::filesystem;

// Paths are wide on Windows: a user's folder may hold characters that the
// ANSI code page lacks. A folder is no file to read, here as on Windows.
std::FILE* OpenSettings(const fs::path& path, bool forWriting) {
    std::error_code unknown;
    if (!forWriting && fs::is_directory(path, unknown)) return nullptr;
#ifdef _WIN32
    return _wfopen(path.c_str(), forWriting ? L"wb" : L"rb");
#else
    return std::fopen(path.c_str(), forWriting ? "wb" : "rb");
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

// Sets SphereCountSetting from the file when it holds a number and gives
// its other settings; false when the file cannot be opened.
bool ReadSettingsFrom(const fs::path& path, SaverOptions& options) {
    std::FILE* file = OpenSettings(path, false);
    if (file == nullptr) return false;
    std::string text;
    char buffer[4096];
    size_t n;
    while (text.size() < SettingsReadLimit &&
           (n = std::fread(buffer, 1, std::min(sizeof buffer, SettingsReadLimit - text.size()),
                           file)) > 0) {
        text.append(buffer, n);
    }
    std::fclose(file);
    const SettingsText read = ReadSettingsText(text);
    if (read.sphereCount) SphereCountSetting = *read.sphereCount;
    options = read.options;
    return true;
}

// Copies what follows the first line of `from`, its line break (CR LF or
// LF) included, however long it is; false when `from` could not be read to
// its end.
bool CopyFurtherLines(std::FILE* from, std::FILE* to) {
    int previous = EOF;
    int c = std::fgetc(from);
    for (; c != EOF && c != '\n'; c = std::fgetc(from)) previous = c;
    if (c == '\n' && std::fputs(previous == '\r' ? "\r\n" : "\n", to) == EOF) return false;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, from)) > 0) {
        if (std::fwrite(buffer, 1, n, to) != n) return false;
    }
    return std::ferror(from) == 0;
}

// Writes SphereCountSetting and the further lines of `furtherFrom` (none
// when it cannot be opened) to a new file, then puts it in place of `path`.
bool WriteSettingsTo(const fs::path& path, const fs::path& furtherFrom) {
    char text[32];
    const int length = std::snprintf(text, sizeof text, "NumSpheres=%d", SphereCountSetting);
    fs::path temporary = path;
    temporary += ".new";

    std::FILE* file = OpenSettings(temporary, true);
    if (file == nullptr) return false;
    bool written =
        std::fwrite(text, 1, static_cast<size_t>(length), file) == static_cast<size_t>(length);
    if (std::FILE* further = written ? OpenSettings(furtherFrom, false) : nullptr) {
        written = CopyFurtherLines(further, file);
        std::fclose(further);
    }
    written = written && std::fflush(file) == 0;
    const bool closed = std::fclose(file) == 0;
    if (written && closed && MoveIntoPlace(temporary, path)) return true;
    RemoveFile(temporary);
    return false;
}

// The file that reading takes: the per-user one when it can be opened.
fs::path FileInEffect(const SettingsPaths& paths) {
    if (!paths.perUser.empty()) {
        if (std::FILE* file = OpenSettings(paths.perUser, false)) {
            std::fclose(file);
            return paths.perUser;
        }
    }
    return paths.shared;
}

}  // namespace

SettingsPaths SettingsPathsUnder(const fs::path& localAppData) {
    SettingsPaths paths{SettingsFilePath, {}};
    // A relative folder would put the file wherever the saver happens to run.
    if (localAppData.is_absolute()) paths.perUser = localAppData / "Glintor" / "glintor.cfg";
    return paths;
}

SettingsPaths DefaultSettingsPaths() {
    fs::path local;
#ifdef _WIN32
    PWSTR folder = nullptr;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &folder))) {
        local = folder;
    }
    // Also on failure, as the function asks.
    CoTaskMemFree(folder);
#endif
    return SettingsPathsUnder(local);
}

SaverOptions ReadSettingsFile(const fs::path& path) {
    SaverOptions options;
    if (!ReadSettingsFrom(path, options))
        SphereCountSetting = static_cast<int32_t>(DefaultSphereCount);
    return options;
}

SaverOptions ReadSettingsFile(const SettingsPaths& paths) {
    SaverOptions options;
    if (!paths.perUser.empty() && ReadSettingsFrom(paths.perUser, options)) return options;
    return ReadSettingsFile(paths.shared);
}

SaverOptions ReadSettingsFile() { return ReadSettingsFile(DefaultSettingsPaths()); }

bool WriteSettingsFile(const fs::path& path) { return WriteSettingsTo(path, path); }

bool WriteSettingsFile(const SettingsPaths& paths) {
    // Chosen before anything is written: the per-user file goes once the
    // shared one holds the value.
    const fs::path furtherFrom = FileInEffect(paths);
    if (WriteSettingsTo(paths.shared, furtherFrom)) {
        // A per-user file left behind would win over the value just saved.
        return paths.perUser.empty() || RemoveFile(paths.perUser) ||
               WriteSettingsTo(paths.perUser, paths.perUser);
    }
    if (paths.perUser.empty()) return false;
    std::error_code ignored;
    fs::create_directories(paths.perUser.parent_path(), ignored);
    return WriteSettingsTo(paths.perUser, furtherFrom);
}

bool WriteSettingsFile() { return WriteSettingsFile(DefaultSettingsPaths()); }

uint32_t SceneSphereCount(int32_t setting) {
    if (setting < 0) return 0;
    const auto count = static_cast<uint32_t>(setting);
    return count > MaxSphereCount ? MaxSphereCount : count;
}
