// SPDX-License-Identifier: MIT
// A power-setting record as Windows lays it out: the setting's GUID, then the
// data length and the data, each little-endian.
#pragma once

#include <cstdint>
#include <vector>

#include "saver/power_setting.h"

inline std::vector<unsigned char> SettingRecord(const SettingGuid& guid, uint32_t length,
                                                uint32_t value) {
    std::vector<unsigned char> bytes;
    const auto put = [&bytes](uint32_t word, int size) {
        for (int i = 0; i < size; ++i) bytes.push_back(static_cast<unsigned char>(word >> 8 * i));
    };
    put(guid.data1, 4);
    put(guid.data2, 2);
    put(guid.data3, 2);
    for (uint8_t byte : guid.data4) bytes.push_back(byte);
    put(length, 4);
    put(value, 4);
    return bytes;
}

// The console display's state: 0 off, 1 on, 2 dimmed.
inline std::vector<unsigned char> DisplayStateRecord(uint32_t state) {
    return SettingRecord(ConsoleDisplayStateGuid, 4, state);
}
