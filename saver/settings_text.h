// SPDX-License-Identifier: MIT
// What the text of a settings file says. Its first line is the number of
// spheres, "NumSpheres=<signed decimal>", scanned as "NumSpheres=%d" scans
// it; every further line may set one of the saver's other settings as
// Key=value:
//
//   Monitors=each|span|primary   a frame per monitor (each), one frame over
//                                all of them (span), or the primary only
//   Threads=0..1024              threads that trace; 0: one per hardware thread
//   Hold=0..86400                seconds a finished scene stays at least
//   OnBattery=half|all           threads on battery power: half, or all
//
// A file of one line means every default. Blanks around a key or a value do
// not count, nor does the case of their letters; a line that names no key
// (or names NumSpheres) is ignored; when a key has several lines the last
// one counts; a value that is not one of the key's gives the key's default.
// None of this changes what the first line reads as.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

enum class MonitorFrames { Each, Span, Primary };
enum class BatteryThreads { Half, All };

inline constexpr uint32_t MaxThreadsSetting = 1024;
inline constexpr uint32_t MaxHoldSetting = 86400;

// The settings beyond the number of spheres, each at its default here.
struct SaverOptions {
    MonitorFrames monitors = MonitorFrames::Each;
    // 0: one per hardware thread.
    uint32_t threads = 0;
    // 0: the next scene starts in the next second.
    uint32_t holdSeconds = 0;
    BatteryThreads onBattery = BatteryThreads::Half;

    bool operator==(const SaverOptions&) const = default;
};

struct SettingsText {
    // Empty when the first line holds no readable number (see ScanSphereCount).
    std::optional<int32_t> sphereCount;
    SaverOptions options;
};

// The whole text of a settings file, any bytes at all.
SettingsText ReadSettingsText(std::string_view text);

// The value that "NumSpheres=%d" scans from the start of `text`: the key
// matched exactly, blanks (line breaks included) after the equals sign
// skipped, an optional sign, then digits up to the first non-digit. Empty
// when there are no digits, or when the number lies outside the signed
// 32-bit range (which scanf leaves undefined).
std::optional<int32_t> ScanSphereCount(std::string_view text);
