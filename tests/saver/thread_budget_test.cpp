// SPDX-License-Identifier: MIT
// The threads a scene gets: the setting, the battery and the preview.
#include "saver/thread_budget.h"

#include <gtest/gtest.h>

namespace {

TEST(ThreadBudgetTest, SettingBatteryAndPreviewGiveTheThreads) {
    const SaverOptions all;
    SaverOptions three;
    three.threads = 3;
    SaverOptions allOnBattery;
    allOnBattery.onBattery = BatteryThreads::All;
    SaverOptions most;
    most.threads = MaxThreadsSetting;
    const struct {
        const char* name;
        SaverOptions options;
        unsigned hardware;
        bool onBattery;
        bool preview;
        unsigned threads;
    } cases[] = {
        {"every hardware thread", all, 16, false, false, 16},
        {"hardware threads unknown", all, 0, false, false, 1},
        {"the setting", three, 16, false, false, 3},
        {"more than the hardware has", most, 16, false, false, MaxThreadsSetting},
        {"half on battery", all, 16, true, false, 8},
        {"half rounded up", all, 15, true, false, 8},
        {"half of the setting", three, 16, true, false, 2},
        {"one stays one", all, 1, true, false, 1},
        {"all on battery when asked", allOnBattery, 16, true, false, 16},
        {"the preview on two", all, 16, false, true, 2},
        {"the preview on battery", all, 16, true, true, 2},
        {"the preview of three threads on battery", three, 1, true, true, 2},
        {"the preview of one hardware thread", all, 1, false, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SceneThreads(c.options, c.hardware, c.onBattery, c.preview), c.threads);
    }
}

}  // namespace
