// SPDX-License-Identifier: MIT
// The settings file that keeps the saver's settings between runs: its first
// line "NumSpheres=<signed decimal>", with no line break when it is the only
// one, and further lines Key=value for the other settings
// (saver/settings_text.h). The saver reads it once when its render thread
// starts; the configuration dialog reads it when it opens and writes the
// number of spheres on OK, keeping the further lines as they are.
//
// The file has two places: c:/glintor.cfg, shared by every user, and a
// per-user file, since on current Windows only an administrator's elevated
// program may create files in the root of drive C. The per-user file wins
// when it exists; a save goes to c:/glintor.cfg when it can and removes the
// per-user file then, so that the two never disagree.
#pragma once

#include <cstdint>
#include <filesystem>

#include "saver/settings_text.h"

// The value read from or written to the settings file; 0 at process start.
extern int32_t SphereCountSetting;

// The shared settings file.
inline constexpr const char* SettingsFilePath = "c:/glintor.cfg";

// Only this much of a file is read: no settings file is longer, and a huge
// file must not take the saver's memory. A save keeps every byte all the same.
inline constexpr size_t SettingsReadLimit = 1 << 20;

struct SettingsPaths {
    std::filesystem::path shared;
    // Empty when the user has no folder for local application data.
    std::filesystem::path perUser;
};

// c:/glintor.cfg and <localAppData>\Glintor\glintor.cfg; no per-user file
// when `localAppData` is empty or not an absolute path.
SettingsPaths SettingsPathsUnder(const std::filesystem::path& localAppData);
// The same under the user's folder for local application data as Windows
// knows it (not as the environment says: the instance on the lock screen
// may start with another one). Elsewhere, the shared file only.
SettingsPaths DefaultSettingsPaths();

// Sets SphereCountSetting from the file at `path` and returns its other
// settings: DefaultSphereCount (in core/model/limits.h) and every default
// when the file cannot be opened; SphereCountSetting unchanged when the
// file holds no readable number.
SaverOptions ReadSettingsFile(const std::filesystem::path& path);
// Reads the per-user file when it can be opened, else the shared one; with
// neither, DefaultSphereCount and every default.
SaverOptions ReadSettingsFile(const SettingsPaths& paths);
SaverOptions ReadSettingsFile();

// Writes SphereCountSetting as the first line of `path`, followed by the
// further lines that `path` holds now. The file is replaced only once the
// new one has been written in full, so a failed write keeps the old file.
// False when the setting could not be saved.
bool WriteSettingsFile(const std::filesystem::path& path);
// Writes the shared file and removes the per-user one; when the shared file
// cannot be written, writes the per-user file (making its folder). The
// further lines are those of the file that reading would take. False when
// the value would not read back: neither file could be written, or the
// per-user file could be neither removed nor rewritten. A file not written
// keeps its old contents.
bool WriteSettingsFile(const SettingsPaths& paths);
bool WriteSettingsFile();

// The number of spheres a scene gets for a setting: negative values give no
// spheres, values above MaxSphereCount give MaxSphereCount.
uint32_t SceneSphereCount(int32_t setting);
