// SPDX-License-Identifier: MIT
// Power-setting records as Windows delivers them, and what each says about
// the console display and the power source.
#include "saver/power_setting.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/saver/setting_record.h"

namespace {

TEST(PowerSettingTest, ReadsTheConsoleDisplayState) {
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

TEST(PowerSettingTest, ReadsThePowerSource) {
    const struct {
        const char* name;
        SettingGuid guid;
        uint32_t length;
        uint32_t value;
        std::optional<bool> onBattery;
    } cases[] = {
        {"mains", PowerSourceGuid, 4, 0, false},
        {"battery", PowerSourceGuid, 4, 1, true},
        {"short-term source", PowerSourceGuid, 4, 2, true},
        {"unknown source", PowerSourceGuid, 4, 3, std::nullopt},
        {"no data", PowerSourceGuid, 0, 1, std::nullopt},
        {"the display's state", ConsoleDisplayStateGuid, 4, 1, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadOnBatteryNotice(SettingRecord(c.guid, c.length, c.value).data()),
                  c.onBattery);
    }
    EXPECT_EQ(ReadOnBatteryNotice(nullptr), std::nullopt);
    // And the other way round.
    EXPECT_EQ(ReadDisplayNotice(SettingRecord(PowerSourceGuid, 4, 0).data()), DisplayNotice::None);
}

}  // namespace
