// The settings file at its real path on drive C.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "saver/settings_file.h"
#include "tests/saver/read_whole_file.h"

namespace {

class SettingsPathTest : public testing::Test {
  protected:
    void SetUp() override { std::remove(SettingsFilePath); }
    void TearDown() override { std::remove(SettingsFilePath); }
};

TEST_F(SettingsPathTest, ReadsAndWritesTheFileInTheRootOfDriveC) {
    EXPECT_STREQ(SettingsFilePath, "c:/glintor.cfg");
    SphereCountSetting = 0;
    ReadSettingsFile();
    EXPECT_EQ(SphereCountSetting, 60);

    SphereCountSetting = 42;
    ASSERT_TRUE(WriteSettingsFile());
    EXPECT_EQ(ReadWholeFile("C:\\glintor.cfg"), "NumSpheres=42");

    // Replacing an existing file works too (a rename onto it must overwrite).
    SphereCountSetting = -7;
    ASSERT_TRUE(WriteSettingsFile());
    EXPECT_EQ(ReadWholeFile("C:\\glintor.cfg"), "NumSpheres=-7");
    SphereCountSetting = 0;
    ReadSettingsFile();
    EXPECT_EQ(SphereCountSetting, -7);
}

TEST_F(SettingsPathTest, TextModeReadingAcceptsWindowsLineBreaks) {
    std::ofstream("C:\\glintor.cfg", std::ios::binary) << "NumSpheres=\r\n9\r\n";
    SphereCountSetting = 0;
    ReadSettingsFile();
    EXPECT_EQ(SphereCountSetting, 9);
}

}  // namespace
