// SPDX-License-Identifier: MIT
// The settings file at its real places: the root of drive C and the user's
// local application data.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "saver/settings_file.h"
#include "tests/saver/read_whole_file.h"

namespace {

namespace fs = std::filesystem;

class SettingsPathTest : public testing::Test {
  protected:
    void SetUp() override { RemoveFiles(); }
    void TearDown() override { RemoveFiles(); }
    static void RemoveFiles() {
        std::remove(SettingsFilePath);
        std::error_code ignored;
        fs::remove_all(DefaultSettingsPaths().perUser.parent_path(), ignored);
    }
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

TEST_F(SettingsPathTest, PerUserFileIsInLocalAppDataAndWinsUntilASaveToDriveC) {
    const char* local = std::getenv("LOCALAPPDATA");
    ASSERT_NE(local, nullptr) << "Wine sets LOCALAPPDATA";
    const fs::path perUser = DefaultSettingsPaths().perUser;
    EXPECT_EQ(perUser, fs::path(local) / "Glintor" / "glintor.cfg");

    std::ofstream("C:\\glintor.cfg", std::ios::binary) << "NumSpheres=3";
    fs::create_directories(perUser.parent_path());
    std::ofstream(perUser, std::ios::binary) << "NumSpheres=4";
    SphereCountSetting = 0;
    ReadSettingsFile();
    EXPECT_EQ(SphereCountSetting, 4);

    SphereCountSetting = 5;
    ASSERT_TRUE(WriteSettingsFile());
    EXPECT_EQ(ReadWholeFile("C:\\glintor.cfg"), "NumSpheres=5");
    EXPECT_FALSE(fs::exists(perUser));
}

// The instance on the lock screen may start with another environment: the
// folder is the one the shell knows for the user.
TEST_F(SettingsPathTest, PerUserFolderIsTheShellsNotTheEnvironments) {
    const fs::path perUser = DefaultSettingsPaths().perUser;
    ASSERT_FALSE(perUser.empty());
    const char* local = std::getenv("LOCALAPPDATA");
    const std::string saved = local != nullptr ? local : "";
    _putenv_s("LOCALAPPDATA", "C:\\Elsewhere");
    EXPECT_EQ(DefaultSettingsPaths().perUser, perUser);
    _putenv_s("LOCALAPPDATA", "");
    EXPECT_EQ(DefaultSettingsPaths().perUser, perUser);
    _putenv_s("LOCALAPPDATA", saved.c_str());
}

TEST_F(SettingsPathTest, PerUserFolderIsMadeWhenDriveCRefusesTheFile) {
    const fs::path perUser = DefaultSettingsPaths().perUser;
    ASSERT_FALSE(fs::exists(perUser.parent_path()));
    // The temporary file beside c:/glintor.cfg cannot be made.
    fs::create_directory("C:\\glintor.cfg.new");
    SphereCountSetting = 6;
    const bool saved = WriteSettingsFile();
    fs::remove("C:\\glintor.cfg.new");
    ASSERT_TRUE(saved);
    EXPECT_EQ(ReadWholeFile(perUser.string().c_str()), "NumSpheres=6");
    EXPECT_FALSE(fs::exists(SettingsFilePath));
    SphereCountSetting = 0;
    ReadSettingsFile();
    EXPECT_EQ(SphereCountSetting, 6);
}

}  // namespace
