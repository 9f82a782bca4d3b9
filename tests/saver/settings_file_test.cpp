// SPDX-License-Identifier: MIT
// The settings file through a temporary path: what each file content reads
// as, the exact bytes written, round trips, the scene bound, and a seeded
// property loop over random and mutated files.
#include "saver/settings_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "core/model/limits.h"
#include "tests/saver/read_whole_file.h"

namespace {

namespace fs = std::filesystem;

class SettingsFileTest : public testing::Test {
  protected:
    void SetUp() override {
        directory = fs::temp_directory_path() /
                    ("glintor-settings-" + std::to_string(std::random_device{}()));
        fs::create_directories(directory);
        path = (directory / "glintor.cfg").string();
        SphereCountSetting = 0;
    }
    void TearDown() override { fs::remove_all(directory); }

    void Put(const std::string& bytes) const { std::ofstream(path, std::ios::binary) << bytes; }
    std::string Contents() const { return ReadWholeFile(path.c_str()); }
    // The value read from a file holding `bytes`, starting from 0 as a
    // process does.
    int32_t ReadFrom(const std::string& bytes) {
        Put(bytes);
        SphereCountSetting = 0;
        ReadSettingsFile(path.c_str());
        return SphereCountSetting;
    }

    fs::path directory;
    std::string path;
};

TEST_F(SettingsFileTest, MissingFileMeansSixtyAndIsNotCreated) {
    ReadSettingsFile(path.c_str());
    EXPECT_EQ(SphereCountSetting, 60);
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(SettingsFileTest, ContentsReadAsTheScanOfNumSpheres) {
    struct Case {
        const char* name;
        std::string bytes;
        int32_t expected;
    };
    const Case cases[] = {
        {"plain", "NumSpheres=7", 7},
        {"blank after equals", "NumSpheres= 7", 7},
        {"tab after equals", "NumSpheres=\t7", 7},
        {"line break after equals", "NumSpheres=\n7", 7},
        {"carriage return and blanks", "NumSpheres=\r\n \v\f7", 7},
        {"plus sign", "NumSpheres=+7", 7},
        {"text after a line break", "NumSpheres=7\nColour=red", 7},
        {"letters straight after", "NumSpheres=12abc", 12},
        {"leading zeros", "NumSpheres=0007", 7},
        {"many leading zeros", "NumSpheres=" + std::string(200, '0') + "42", 42},
        {"negative", "NumSpheres=-3", -3},
        {"zero", "NumSpheres=0", 0},
        {"largest 32-bit", "NumSpheres=2147483647", 2147483647},
        {"smallest 32-bit", "NumSpheres=-2147483648", INT32_MIN},
        {"other letter case", "numspheres=7", 0},
        {"blank before key", " NumSpheres=7", 0},
        {"blank before equals", "NumSpheres =7", 0},
        {"nothing after key", "NumSpheres=", 0},
        {"only a minus", "NumSpheres=-", 0},
        {"sign then blank", "NumSpheres=- 7", 0},
        {"empty file", "", 0},
        {"key cut short", "NumSph", 0},
        {"one beyond 32 bits", "NumSpheres=2147483648", 0},
        {"one below 32 bits", "NumSpheres=-2147483649", 0},
        {"far beyond 64 bits", "NumSpheres=" + std::string(400, '9'), 0},
        {"nul inside key", std::string("NumSp\0heres=7", 13), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadFrom(c.bytes), c.expected);
    }
}

TEST_F(SettingsFileTest, UnreadableValueKeepsThePreviousSetting) {
    Put("garbage");
    SphereCountSetting = 25;
    ReadSettingsFile(path.c_str());
    EXPECT_EQ(SphereCountSetting, 25);
}

TEST_F(SettingsFileTest, WritesExactlyTheRecordWithNoLineBreak) {
    const struct {
        int32_t value;
        const char* bytes;
    } cases[] = {
        {60, "NumSpheres=60"},
        {-3, "NumSpheres=-3"},
        {0, "NumSpheres=0"},
        {INT32_MAX, "NumSpheres=2147483647"},
        {INT32_MIN, "NumSpheres=-2147483648"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        SphereCountSetting = c.value;
        ASSERT_TRUE(WriteSettingsFile(path.c_str()));
        EXPECT_EQ(Contents(), c.bytes);
    }
}

TEST_F(SettingsFileTest, WritingReplacesTheFirstLineAndKeepsTheOthers) {
    const struct {
        const char* name;
        std::string before;
        std::string after;
    } cases[] = {
        {"one line", "NumSpheres=123456789", "NumSpheres=5"},
        {"one line and its line break", "NumSpheres=7\n", "NumSpheres=5\n"},
        {"further lines, no line break at the end", "NumSpheres=7\nHold=3\nThreads=2",
         "NumSpheres=5\nHold=3\nThreads=2"},
        {"Windows line breaks and a Ctrl-Z", "NumSpheres=7\r\nHold=3\r\n\x1a# end\r\n",
         "NumSpheres=5\r\nHold=3\r\n\x1a# end\r\n"},
        {"a first line without a value", "Monitors=span\nMonitors=primary",
         "NumSpheres=5\nMonitors=primary"},
        {"the value on the second line", "NumSpheres=\n7\nHold=1", "NumSpheres=5\n7\nHold=1"},
        {"a long first line", std::string(70000, '#') + "\nHold=2", "NumSpheres=5\nHold=2"},
        {"NUL bytes", std::string("NumSpheres=7\n\0Hold=2\0", 21),
         std::string("NumSpheres=5\n\0Hold=2\0", 21)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Put(c.before);
        SphereCountSetting = 5;
        ASSERT_TRUE(WriteSettingsFile(path.c_str()));
        EXPECT_EQ(Contents(), c.after);
        EXPECT_EQ(std::distance(fs::directory_iterator(directory), fs::directory_iterator()), 1);
    }
}

TEST_F(SettingsFileTest, FurtherLinesAreReadFromTheFile) {
    Put("NumSpheres=9\r\nMonitors=span\r\nHold=4");
    const SaverOptions options = ReadSettingsFile(path.c_str());
    EXPECT_EQ(SphereCountSetting, 9);
    EXPECT_EQ(options.monitors, MonitorFrames::Span);
    EXPECT_EQ(options.holdSeconds, 4u);
    fs::remove(path);
    EXPECT_EQ(ReadSettingsFile(path.c_str()), SaverOptions{});
}

TEST_F(SettingsFileTest, HugeFileIsReadInPartAndKeptWholeByASave) {
    // A key beyond the part that is read does not count; the save keeps it.
    std::string huge =
        "NumSpheres=3\nHold=8\n" + std::string(SettingsReadLimit, '#') + "\nThreads=2\nHold=9";
    Put(huge);
    const SaverOptions options = ReadSettingsFile(path.c_str());
    EXPECT_EQ(SphereCountSetting, 3);
    EXPECT_EQ(options.holdSeconds, 8u);
    EXPECT_EQ(options.threads, 0u);
    SphereCountSetting = 40;
    ASSERT_TRUE(WriteSettingsFile(path.c_str()));
    huge.replace(0, 12, "NumSpheres=40");
    EXPECT_EQ(Contents(), huge);
}

TEST_F(SettingsFileTest, EveryWrittenValueReadsBack) {
    std::mt19937 random(20261222);
    std::uniform_int_distribution<int32_t> any(INT32_MIN, INT32_MAX);
    for (int i = 0; i < 200; ++i) {
        const int32_t value = i < 3 ? (i == 0 ? 0 : i == 1 ? INT32_MIN : INT32_MAX) : any(random);
        SCOPED_TRACE(value);
        SphereCountSetting = value;
        ASSERT_TRUE(WriteSettingsFile(path.c_str()));
        SphereCountSetting = 0;
        ReadSettingsFile(path.c_str());
        EXPECT_EQ(SphereCountSetting, value);
    }
}

TEST_F(SettingsFileTest, FailedWriteReportsAndKeepsTheOldFile) {
    Put("NumSpheres=33");
    // The new file is written beside the old one first; when it cannot be
    // created, the old file must survive untouched.
    fs::create_directory(path + ".new");
    SphereCountSetting = 99;
    EXPECT_FALSE(WriteSettingsFile(path.c_str()));
    EXPECT_EQ(Contents(), "NumSpheres=33");
}

TEST_F(SettingsFileTest, WriteIntoMissingFolderFails) {
    SphereCountSetting = 1;
    EXPECT_FALSE(WriteSettingsFile((directory / "absent" / "glintor.cfg").string().c_str()));
}

TEST_F(SettingsFileTest, FolderInPlaceOfTheFileIsNotReplaced) {
    fs::create_directory(path);
    SphereCountSetting = 4;
    EXPECT_FALSE(WriteSettingsFile(path.c_str()));
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_FALSE(fs::exists(path + ".new"));
}

TEST(SceneSphereCountTest, BoundsTheSettingToWhatAScenesHonours) {
    const struct {
        int32_t setting;
        uint32_t count;
    } cases[] = {
        {0, 0},
        {1, 1},
        {60, 60},
        {static_cast<int32_t>(MaxSphereCount), MaxSphereCount},
        {static_cast<int32_t>(MaxSphereCount) + 1, MaxSphereCount},
        {INT32_MAX, MaxSphereCount},
        {-1, 0},
        {INT32_MIN, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        EXPECT_EQ(SceneSphereCount(c.setting), c.count);
    }
}

// Random bytes, and valid records mutated byte by byte, must always read as
// some 32-bit value and never crash (the sanitizer build runs this too).
TEST_F(SettingsFileTest, AnyContentReadsSafely) {
    const uint32_t seed = 7321;
    std::mt19937 random(seed);
    static constexpr char Alphabet[] = "NumSpheres=+-0123456789 \t\r\n\v\fx\0\xff";
    const std::string alphabet(Alphabet, sizeof Alphabet - 1);
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
    for (int i = 0; i < 2000; ++i) {
        std::string bytes;
        if (i % 2 == 0) {
            const size_t length = pick(40);
            for (size_t k = 0; k < length; ++k) bytes += alphabet[pick(alphabet.size())];
        } else {
            bytes = "NumSpheres=" + std::to_string(static_cast<int64_t>(random()) - INT32_MAX);
            const size_t mutations = 1 + pick(3);
            for (size_t k = 0; k < mutations; ++k) {
                const size_t at = pick(bytes.size() + 1);
                const char c = alphabet[pick(alphabet.size())];
                switch (pick(3)) {
                    case 0:
                        bytes.insert(at, 1, c);
                        break;
                    case 1:
                        if (at < bytes.size()) bytes.erase(at, 1);
                        break;
                    default:
                        if (at < bytes.size()) bytes[at] = c;
                        break;
                }
            }
        }
        SCOPED_TRACE("seed " + std::to_string(seed) + " case " + std::to_string(i));
        Put(bytes);
        SphereCountSetting = -12345;
        ReadSettingsFile(path.c_str());
        // A file that does not begin with the key leaves the value alone.
        if (bytes.rfind("NumSpheres=", 0) != 0) {
            EXPECT_EQ(SphereCountSetting, -12345) << bytes;
        }
        EXPECT_LE(SceneSphereCount(SphereCountSetting), MaxSphereCount);
    }
}

}  // namespace
