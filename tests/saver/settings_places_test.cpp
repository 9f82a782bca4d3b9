// SPDX-License-Identifier: MIT
// The setting's two places, the shared file and the per-user one, through
// temporary paths: which one is read, where a save goes, and that a save
// that fails everywhere keeps the old value.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>

#include "saver/settings_file.h"
#include "tests/saver/read_whole_file.h"

namespace {

namespace fs = std::filesystem;

// What a place holds before a save: nothing, or a record.
using Held = std::optional<std::string>;

struct Start {
    const char* name;
    Held shared;
    Held perUser;
};

// Every combination of the two files, each with its own value.
const Start Starts[] = {
    {"neither", std::nullopt, std::nullopt},
    {"shared only", "NumSpheres=7", std::nullopt},
    {"per-user only", std::nullopt, "NumSpheres=9"},
    {"both", "NumSpheres=7", "NumSpheres=9"},
};

class SettingsPlacesTest : public testing::Test {
  protected:
    void SetUp() override {
        directory = fs::temp_directory_path() /
                    ("glintor-places-" + std::to_string(std::random_device{}()));
        fs::create_directories(directory / "c");
        fs::create_directories(directory / "local");
        paths.shared = directory / "c" / "glintor.cfg";
        // Its folder is not there yet: a save makes it.
        paths.perUser = directory / "local" / "Glintor" / "glintor.cfg";
        SphereCountSetting = 0;
    }
    void TearDown() override { fs::remove_all(directory); }

    static void Put(const fs::path& path, const Held& bytes) {
        if (!bytes) return;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << *bytes;
    }
    static Held Contents(const fs::path& path) {
        if (!fs::exists(path)) return std::nullopt;
        return ReadWholeFile(path.string().c_str());
    }
    void Prepare(const Start& start) {
        fs::remove_all(directory / "c" / "glintor.cfg");
        fs::remove_all(directory / "local" / "Glintor");
        Put(paths.shared, start.shared);
        Put(paths.perUser, start.perUser);
    }
    // The temporary file beside the shared one is written first; a folder
    // in its way makes the save fail as a protected folder would, and does
    // so for root too.
    void BlockShared() const {
        fs::path blocker = paths.shared;
        blocker += ".new";
        fs::create_directory(blocker);
    }
    void BlockPerUser() const {
        if (fs::exists(paths.perUser.parent_path())) {
            fs::path blocker = paths.perUser;
            blocker += ".new";
            fs::create_directory(blocker);
        } else {
            // A file where the folder would go.
            std::ofstream(paths.perUser.parent_path()) << "";
        }
    }
    int32_t ReadBack() {
        SphereCountSetting = 0;
        ReadSettingsFile(paths);
        return SphereCountSetting;
    }

    fs::path directory;
    SettingsPaths paths;
};

TEST_F(SettingsPlacesTest, ReadsThePerUserFileWhenItExistsElseTheSharedOne) {
    const int32_t expected[] = {60, 7, 9, 9};
    for (size_t i = 0; i < std::size(Starts); ++i) {
        SCOPED_TRACE(Starts[i].name);
        Prepare(Starts[i]);
        EXPECT_EQ(ReadBack(), expected[i]);
    }
}

TEST_F(SettingsPlacesTest, PerUserFileWinsEvenWithoutAValue) {
    Prepare({"both", "NumSpheres=7", "garbage"});
    EXPECT_EQ(ReadBack(), 0);
}

TEST_F(SettingsPlacesTest, WithoutAPerUserPlaceOnlyTheSharedFileCounts) {
    paths.perUser.clear();
    EXPECT_EQ(ReadBack(), 60);
    SphereCountSetting = 12;
    ASSERT_TRUE(WriteSettingsFile(paths));
    EXPECT_EQ(Contents(paths.shared), "NumSpheres=12");
    BlockShared();
    SphereCountSetting = 13;
    EXPECT_FALSE(WriteSettingsFile(paths));
    EXPECT_EQ(ReadBack(), 12);
}

TEST_F(SettingsPlacesTest, SaveGoesToTheSharedFileAndRemovesThePerUserOne) {
    for (const Start& start : Starts) {
        SCOPED_TRACE(start.name);
        Prepare(start);
        SphereCountSetting = 42;
        ASSERT_TRUE(WriteSettingsFile(paths));
        EXPECT_EQ(Contents(paths.shared), "NumSpheres=42");
        EXPECT_FALSE(fs::exists(paths.perUser));
        EXPECT_EQ(ReadBack(), 42);
    }
}

TEST_F(SettingsPlacesTest, FileInPlaceOfThePerUserFolderDoesNotStopASave) {
    // Nothing can be read from there, so the shared file alone counts.
    std::ofstream(paths.perUser.parent_path()) << "";
    SphereCountSetting = 42;
    ASSERT_TRUE(WriteSettingsFile(paths));
    EXPECT_EQ(Contents(paths.shared), "NumSpheres=42");
    EXPECT_EQ(ReadBack(), 42);
}

TEST_F(SettingsPlacesTest, SaveGoesToThePerUserFileWhenTheSharedOneCannotBeWritten) {
    for (const Start& start : Starts) {
        SCOPED_TRACE(start.name);
        Prepare(start);
        BlockShared();
        SphereCountSetting = 42;
        ASSERT_TRUE(WriteSettingsFile(paths));
        EXPECT_EQ(Contents(paths.perUser), "NumSpheres=42");
        EXPECT_EQ(Contents(paths.shared), start.shared);
        EXPECT_EQ(ReadBack(), 42);
    }
}

TEST_F(SettingsPlacesTest, SaveThatFailsEverywhereKeepsBothFilesAndTheOldValue) {
    const int32_t old[] = {60, 7, 9, 9};
    for (size_t i = 0; i < std::size(Starts); ++i) {
        SCOPED_TRACE(Starts[i].name);
        Prepare(Starts[i]);
        BlockShared();
        BlockPerUser();
        SphereCountSetting = 42;
        EXPECT_FALSE(WriteSettingsFile(paths));
        EXPECT_EQ(Contents(paths.shared), Starts[i].shared);
        EXPECT_EQ(Contents(paths.perUser), Starts[i].perUser);
        EXPECT_EQ(ReadBack(), old[i]);
    }
}

TEST_F(SettingsPlacesTest, PerUserFileThatCannotGoMakesTheSaveFail) {
    // A folder that is not empty stands in for a per-user file that can be
    // neither removed nor replaced: the shared file is written, but the
    // per-user place would still win, so the save did not take.
    fs::create_directories(paths.perUser / "inside");
    SphereCountSetting = 42;
    EXPECT_FALSE(WriteSettingsFile(paths));
    EXPECT_EQ(Contents(paths.shared), "NumSpheres=42");
}

TEST_F(SettingsPlacesTest, SaveKeepsTheFurtherLinesOfTheFileInEffect) {
    const struct {
        const char* name;
        Held shared;
        Held perUser;
        bool blockShared;
        const char* savedShared;
        const char* savedPerUser;
    } cases[] = {
        {"shared only", "NumSpheres=7\nHold=3", std::nullopt, false, "NumSpheres=42\nHold=3",
         nullptr},
        {"per-user wins, moved to the shared file", "NumSpheres=7\nHold=3",
         "NumSpheres=9\nThreads=2", false, "NumSpheres=42\nThreads=2", nullptr},
        {"per-user written in place", "NumSpheres=7\nHold=3", "NumSpheres=9\nThreads=2", true,
         "NumSpheres=7\nHold=3", "NumSpheres=42\nThreads=2"},
        {"shared lines moved to the per-user file", "NumSpheres=7\nHold=3", std::nullopt, true,
         "NumSpheres=7\nHold=3", "NumSpheres=42\nHold=3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Prepare({c.name, c.shared, c.perUser});
        if (c.blockShared) BlockShared();
        SphereCountSetting = 42;
        ASSERT_TRUE(WriteSettingsFile(paths));
        EXPECT_EQ(Contents(paths.shared), Held(c.savedShared));
        EXPECT_EQ(Contents(paths.perUser),
                  c.savedPerUser != nullptr ? Held(c.savedPerUser) : std::nullopt);
        fs::path blocker = paths.shared;
        blocker += ".new";
        fs::remove_all(blocker);
    }
}

TEST(SettingsPathsUnderTest, PerUserFileLivesUnderTheLocalApplicationDataFolder) {
    const fs::path local = fs::temp_directory_path() / "Local";
    SettingsPaths paths = SettingsPathsUnder(local);
    EXPECT_EQ(paths.shared, fs::path("c:/glintor.cfg"));
    EXPECT_EQ(paths.perUser, local / "Glintor" / "glintor.cfg");
    // A relative folder, or none: no per-user file.
    for (const char* folder : {"relative/folder", ""}) {
        SCOPED_TRACE(folder);
        paths = SettingsPathsUnder(folder);
        EXPECT_TRUE(paths.perUser.empty());
        EXPECT_EQ(paths.shared, fs::path("c:/glintor.cfg"));
    }
}

}  // namespace
