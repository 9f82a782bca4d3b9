// The one setting, the number of spheres per scene, and the one-line text
// file that keeps it between runs: "NumSpheres=<signed decimal>", no line
// break. The saver reads it once when its render thread starts; the
// configuration dialog reads it when it opens and writes it on OK.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>

// The value read from or written to the settings file; 0 at process start.
extern int32_t SphereCountSetting;

// Where the saver and its dialog keep the setting.
inline constexpr const char* SettingsFilePath = "c:/glintor.cfg";

// Spheres when there is no settings file at all.
inline constexpr int32_t DefaultSphereCount = 60;

// Sets SphereCountSetting from the file at `path`: DefaultSphereCount when the
// file cannot be opened; unchanged when it holds no readable value.
void ReadSettingsFile(const char* path);
void ReadSettingsFile();

// Writes SphereCountSetting to `path`, replacing the file only once the new
// one has been written in full, so a failed write keeps the old file. False
// when the setting could not be saved.
bool WriteSettingsFile(const char* path);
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
