// SPDX-License-Identifier: MIT
// What a settings file's text sets: the number of spheres from its first
// line as ever, and the other settings from its further lines.
#include "saver/settings_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

SaverOptions With(MonitorFrames monitors, uint32_t threads, uint32_t hold,
                  BatteryThreads onBattery) {
    return {monitors, threads, hold, onBattery};
}

const SaverOptions Defaults;

TEST(SettingsTextTest, FurtherLinesSetTheOtherSettings) {
    struct Case {
        const char* name;
        std::string text;
        SaverOptions options;
    };
    const Case cases[] = {
        {"old one-line file", "NumSpheres=60", Defaults},
        {"one line with its line break", "NumSpheres=60\n", Defaults},
        {"empty file", "", Defaults},
        {"every key", "NumSpheres=60\nMonitors=span\nThreads=3\nHold=10\nOnBattery=all\n",
         With(MonitorFrames::Span, 3, 10, BatteryThreads::All)},
        {"no line break at the end", "NumSpheres=60\nHold=7",
         With(MonitorFrames::Each, 0, 7, BatteryThreads::Half)},
        {"Windows line breaks", "NumSpheres=60\r\nMonitors=primary\r\nThreads=2\r\n",
         With(MonitorFrames::Primary, 2, 0, BatteryThreads::Half)},
        {"blanks and letter case", "NumSpheres=60\n  monitors = Span\t\n\tTHREADS=\t4 \n",
         With(MonitorFrames::Span, 4, 0, BatteryThreads::Half)},
        {"each value, bounds included",
         "NumSpheres=60\nMonitors=each\nThreads=1024\nHold=86400\nOnBattery=half",
         With(MonitorFrames::Each, 1024, 86400, BatteryThreads::Half)},
        {"zero threads and no hold", "NumSpheres=60\nThreads=0\nHold=0", Defaults},
        {"leading zeros", "NumSpheres=60\nThreads=0007",
         With(MonitorFrames::Each, 7, 0, BatteryThreads::Half)},
        {"a key on the first line does not count", "Monitors=span\nThreads=2",
         With(MonitorFrames::Each, 2, 0, BatteryThreads::Half)},
        {"the last line of a key counts", "NumSpheres=60\nThreads=2\nHold=5\nThreads=6",
         With(MonitorFrames::Each, 6, 5, BatteryThreads::Half)},
        {"a later bad value gives the default", "NumSpheres=60\nMonitors=span\nMonitors=both",
         Defaults},
        {"a later good value wins over a bad one", "NumSpheres=60\nHold=x\nHold=9",
         With(MonitorFrames::Each, 0, 9, BatteryThreads::Half)},
        {"comments, unknown keys and a second NumSpheres are ignored",
         "NumSpheres=60\n# Threads are the cores\nSpeed=fast\nNumSpheres=5\nThreads", Defaults},
        {"the value's line after a blank first line", "NumSpheres=\n7\nHold=3",
         With(MonitorFrames::Each, 0, 3, BatteryThreads::Half)},
        {"a line after a very long one",
         "NumSpheres=60\n" + std::string(100000, 'x') + "\nThreads=5",
         With(MonitorFrames::Each, 5, 0, BatteryThreads::Half)},
        {"a long number with leading zeros", "NumSpheres=60\nHold=" + std::string(5000, '0') + "12",
         With(MonitorFrames::Each, 0, 12, BatteryThreads::Half)},
        {"an equals sign in the value", "NumSpheres=60\nMonitors=span=each", Defaults},
        {"a NUL byte in a line", std::string("NumSpheres=60\nThreads=4\0\nHold=2", 31),
         With(MonitorFrames::Each, 0, 2, BatteryThreads::Half)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadSettingsText(c.text).options, c.options);
    }
}

TEST(SettingsTextTest, BadValuesGiveThatKeysDefault) {
    // Every other key keeps the value its own line gives.
    const std::string others[] = {"Monitors=span", "Threads=3", "Hold=10", "OnBattery=all"};
    const SaverOptions set = With(MonitorFrames::Span, 3, 10, BatteryThreads::All);
    const struct {
        size_t key;
        const char* value;
    } bad[] = {
        {0, "both"},
        {0, ""},
        {0, "spanned"},
        {0, "1"},
        {1, "1025"},
        {1, "-1"},
        {1, "+4"},
        {1, "four"},
        {1, "4 5"},
        {1, ""},
        {1, "99999999999999999999999"},
        {2, "86401"},
        {2, "1.5"},
        {2, "10s"},
        {2, "0x10"},
        {3, "none"},
        {3, "Half!"},
        {3, ""},
    };
    for (const auto& b : bad) {
        const std::string key = others[b.key].substr(0, others[b.key].find('='));
        SCOPED_TRACE(key + "=" + b.value);
        std::string text = "NumSpheres=25";
        for (size_t i = 0; i < std::size(others); ++i) {
            text += "\n" + (i == b.key ? key + "=" + b.value : others[i]);
        }
        SaverOptions expected = set;
        switch (b.key) {
            case 0:
                expected.monitors = Defaults.monitors;
                break;
            case 1:
                expected.threads = Defaults.threads;
                break;
            case 2:
                expected.holdSeconds = Defaults.holdSeconds;
                break;
            default:
                expected.onBattery = Defaults.onBattery;
                break;
        }
        const SettingsText read = ReadSettingsText(text);
        EXPECT_EQ(read.options, expected);
        EXPECT_EQ(read.sphereCount, 25);
    }
}

TEST(SettingsTextTest, FurtherLinesNeverChangeTheNumberOfSpheres) {
    const struct {
        const char* name;
        std::string text;
        std::optional<int32_t> count;
    } cases[] = {
        {"a value", "NumSpheres=12\nThreads=bad\nMonitors=", 12},
        {"letters straight after the value", "NumSpheres=12Threads=2\nHold=1", 12},
        {"no value on the first line", "NumSpheres=\nThreads=4", std::nullopt},
        {"value on the second line", "NumSpheres=\n\n 7\nThreads=4", 7},
        {"no key", "Threads=4\nNumSpheres=5", std::nullopt},
        {"beyond 32 bits", "NumSpheres=2147483648\nHold=3", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadSettingsText(c.text).sphereCount, c.count);
    }
}

}  // namespace
