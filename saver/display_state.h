// SPDX-License-Identifier: MIT
// The console display's state as the power-setting notification reports it:
// a setting record of a GUID (16 bytes as Windows lays it out in memory), a
// 32-bit data length and the data, for this setting one 32-bit value:
// 0 off, 1 on, 2 dimmed.
#pragma once

#include <cstdint>

// GUID_CONSOLE_DISPLAY_STATE, 6FE69556-704A-47A0-8F24-C28D936FDA47.
struct SettingGuid {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};
inline constexpr SettingGuid ConsoleDisplayStateGuid = {
    0x6fe69556, 0x704a, 0x47a0, {0x8f, 0x24, 0xc2, 0x8d, 0x93, 0x6f, 0xda, 0x47}};

// Dimmed counts as seen: the frames are still on the screen.
enum class DisplayNotice { None, Off, Seen };

// What a power-setting record says about the console display; None for any
// other setting, a value of another size or a state not listed above.
DisplayNotice ReadDisplayNotice(const unsigned char* setting);
