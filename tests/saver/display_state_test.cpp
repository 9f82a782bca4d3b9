// SPDX-License-Identifier: MIT
// Power-setting records as Windows delivers them, and what each says about
// the console display.
#include "saver/display_state.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/saver/setting_record.h"

namespace {

TEST(DisplayStateTest, ReadsTheConsoleDisplayState) {
    SettingGuid otherSetting = ConsoleDisplayStateGuid;
    otherSetting.data4[7] ^= 1;
    // GUID_MONITOR_POWER_ON, an older setting of the same meaning: not ours.
    const SettingGuid monitorPowerOn = {
        0x02731015, 0x4510, 0x4526, {0x99, 0xe6, 0xe5, 0xa1, 0x7e, 0xbd, 0x1a, 0xea}};
    const struct {
        const char* name;
        SettingGuid guid;
        uint32_t length;
        uint32_t value;
        DisplayNotice notice;
    } cases[] = {
        {"off", ConsoleDisplayStateGuid, 4, 0, DisplayNotice::Off},
        {"on", ConsoleDisplayStateGuid, 4, 1, DisplayNotice::Seen},
        {"dimmed", ConsoleDisplayStateGuid, 4, 2, DisplayNotice::Seen},
        {"unknown state", ConsoleDisplayStateGuid, 4, 3, DisplayNotice::None},
        {"no data", ConsoleDisplayStateGuid, 0, 0, DisplayNotice::None},
        {"one byte of data", ConsoleDisplayStateGuid, 1, 0, DisplayNotice::None},
        {"last GUID byte differs", otherSetting, 4, 0, DisplayNotice::None},
        {"monitor power setting", monitorPowerOn, 4, 0, DisplayNotice::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadDisplayNotice(SettingRecord(c.guid, c.length, c.value).data()), c.notice);
    }
    EXPECT_EQ(ReadDisplayNotice(nullptr), DisplayNotice::None);
}

}  // namespace
