// SPDX-License-Identifier: MIT
#include "saver/display_state.h"

namespace {

constexpr uint32_t DisplayOff = 0;
constexpr uint32_t DisplayOn = 1;
constexpr uint32_t DisplayDimmed = 2;

// Little-endian, as on every processor Windows runs the saver on.
uint32_t ReadWord(const unsigned char* bytes, int size) {
    uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) value = value << 8 | bytes[i];
    return value;
}

bool IsConsoleDisplayState(const unsigned char* guid) {
    const SettingGuid& expected = ConsoleDisplayStateGuid;
    if (ReadWord(guid, 4) != expected.data1 || ReadWord(guid + 4, 2) != expected.data2 ||
        ReadWord(guid + 6, 2) != expected.data3) {
        return false;
    }
    for (int i = 0; i < 8; ++i) {
        if (guid[8 + i] != expected.data4[i]) return false;
    }
    return true;
}

}  // namespace

DisplayNotice ReadDisplayNotice(const unsigned char* setting) {
    if (setting == nullptr || !IsConsoleDisplayState(setting)) return DisplayNotice::None;
    if (ReadWord(setting + 16, 4) != 4) return DisplayNotice::None;
    switch (ReadWord(setting + 20, 4)) {
        case DisplayOff:
            return DisplayNotice::Off;
        case DisplayOn:
        case DisplayDimmed:
            return DisplayNotice::Seen;
        default:
            return DisplayNotice::None;
    }
}
