// SPDX-License-Identifier: MIT
// The one setting, the number of spheres per scene, and the one-line text
// file that keeps it between runs: "NumSpheres=<signed decimal>", no line
// break. The saver reads it once when its render thread starts; the
// configuration dialog reads it when it opens and writes it on OK.
//
// The file has two places: c:/glintor.cfg, shared by every user, and a
// per-user file, since on current Windows only an administrator's elevated
// program may create files in the root of drive C. The per-user file wins
// when it exists; a save goes to c:/glintor.cfg when it can and removes the
// per-user file then, so that the two never disagree.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>

// The value read from or written to the settings file; 0 at process start.
extern int32_t SphereCountSetting;

// The shared settings file.
inline constexpr const char* SettingsFilePath = "c:/glintor.cfg";

struct SettingsPaths {
    std::filesystem::path shared;
    // Empty when the user has no folder for local application data.
    std::filesystem::path perUser;
};

// c:/glintor.cfg and %LOCALAPPDATA%\Glintor\glintor.cfg (no per-user file
// when LOCALAPPDATA is unset or not an absolute path).
SettingsPaths DefaultSettingsPaths();

// Sets SphereCountSetting from the file at `path`: DefaultSphereCount (in
// core/model/limits.h) when the file cannot be opened; unchanged when it
// holds no readable value.
void ReadSettingsFile(const std::filesystem::path& path);
// Reads the per-user file when it can be opened, else the shared one; with
// neither, DefaultSphereCount.
void ReadSettingsFile(const SettingsPaths& paths);
void ReadSettingsFile();

// Writes SphereCountSetting to `path`, replacing the file only once the new
// one has been written in full, so a failed write keeps the old file. False
// when the setting could not be saved.
bool WriteSettingsFile(const std::filesystem::path& path);
// Writes the shared file and removes the per-user one; when the shared file
// cannot be written, writes the per-user file (making its folder). False when
// the value would not read back: neither file could be written, or the
// per-user file could be neither removed nor rewritten. A file not written
// keeps its old value.
bool WriteSettingsFile(const SettingsPaths& paths);
bool WriteSettingsFile();

// The value that "NumSpheres=%d" scans from the start of `file`: the key
// matched exactly, blanks after the equals sign skipped, an optional sign,
// then digits up to the first non-digit. Empty when there are no digits, or
// when the number lies outside the signed 32-bit range (which scanf leaves
// undefined).
std::optional<int32_t> ScanSettings(std::FILE* file);

// The number of spheres a scene gets for a setting: negative values give no
// spheres, values above MaxSphereCount give MaxSphereCount.
uint32_t SceneSphereCount(int32_t setting);
