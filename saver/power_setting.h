// SPDX-License-Identifier: MIT
// The power settings that the saver follows, as the power-setting
// notification reports them: a setting record of a GUID (16 bytes as Windows
// lays it out in memory), a 32-bit data length and the data, for these
// settings one 32-bit value. The console display's state is 0 off, 1 on,
// 2 dimmed; the power source 0 mains, 1 battery, 2 a short-term source (a
// UPS).
#pragma once

#include <cstdint>
#include <optional>

struct SettingGuid {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};
// GUID_CONSOLE_DISPLAY_STATE, 6FE69556-704A-47A0-8F24-C28D936FDA47.
inline constexpr SettingGuid ConsoleDisplayStateGuid = {
    0x6fe69556, 0x704a, 0x47a0, {0x8f, 0x24, 0xc2, 0x8d, 0x93, 0x6f, 0xda, 0x47}};
// GUID_ACDC_POWER_SOURCE, 5D3E9A59-E9D5-4B00-A6BD-FF34FF516548.
inline constexpr SettingGuid PowerSourceGuid = {
    0x5d3e9a59, 0xe9d5, 0x4b00, {0xa6, 0xbd, 0xff, 0x34, 0xff, 0x51, 0x65, 0x48}};

// Dimmed counts as seen: the frames are still on the screen.
enum class DisplayNotice { None, Off, Seen };

// What a power-setting record says about the console display; None for any
// other setting, a value of another size or a state not listed above.
DisplayNotice ReadDisplayNotice(const unsigned char* setting);

// Whether a power-source record says the machine runs on battery (a
// short-term source counts as one: it is no mains); empty for any other
// setting, a value of another size or a source not listed above.
std::optional<bool> ReadOnBatteryNotice(const unsigned char* setting);
