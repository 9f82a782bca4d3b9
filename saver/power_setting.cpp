// SPDX-License-Identifier: MIT
#include "saver/power_setting.h"

namespace {

constexpr uint32_t DisplayOff = 0;
constexpr uint32_t DisplayOn = 1;
constexpr uint32_t DisplayDimmed = 2;

constexpr uint32_t SourceMains = 0;
constexpr uint32_t SourceBattery = 1;
constexpr uint32_t SourceShortTerm = 2;

// Little-endian, as on every processor Windows runs the saver on.
uint32_t ReadWord(const unsigned char* bytes, int size) {
    uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) value = value << 8 | bytes[i];
    return value;
}

bool IsSetting(const unsigned char* guid, const SettingGuid& expected) {
    if (ReadWord(guid, 4) != expected.data1 || ReadWord(guid + 4, 2) != expected.data2 ||
        ReadWord(guid + 6, 2) != expected.data3) {
        return false;
    }
    for (int i = 0; i < 8; ++i) {
        if (guid[8 + i] != expected.data4[i]) return false;
    }
    return true;
}

// The record's one 32-bit value, when it is the expected setting's.
std::optional<uint32_t> SettingValue(const unsigned char* setting, const SettingGuid& expected) {
    if (setting == nullptr || !IsSetting(setting, expected)) return std::nullopt;
    if (ReadWord(setting + 16, 4) != 4) return std::nullopt;
    return ReadWord(setting + 20, 4);
}

}  // namespace

DisplayNotice ReadDisplayNotice(const unsigned char* setting) {
    switch (SettingValue(setting, ConsoleDisplayStateGuid).value_or(~0u)) {
        case DisplayOff:
            return DisplayNotice::Off;
        case DisplayOn:
        case DisplayDimmed:
            return DisplayNotice::Seen;
        default:
            return DisplayNotice::None;
    }
}

std::optional<bool> ReadOnBatteryNotice(const unsigned char* setting) {
    switch (SettingValue(setting, PowerSourceGuid).value_or(~0u)) {
        case SourceMains:
            return false;
        case SourceBattery:
        case SourceShortTerm:
            return true;
        default:
            return std::nullopt;
    }
}
