// SPDX-License-Identifier: MIT
// The configuration dialog procedure on the real template 2003, created
// modeless from this module's resources and driven with messages.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "saver/dialog_ids.h"
#include "saver/screen_saver.h"
#include "saver/settings_file.h"
#include "tests/saver/read_whole_file.h"

namespace {

INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return ScreenSaverConfigureDialog(dialog, message, wParam, lParam);
}

namespace fs = std::filesystem;

std::string FileContents() { return ReadWholeFile(SettingsFilePath); }

bool FileExists() { return fs::exists(SettingsFilePath); }

// The user's own place, under Wine's %LOCALAPPDATA%.
const fs::path& PerUserPath() {
    static const fs::path path = DefaultSettingsPaths().perUser;
    return path;
}

std::string PerUserContents() { return ReadWholeFile(PerUserPath().string().c_str()); }

// A folder where the temporary file goes makes a save fail as a protected
// folder would.
void Block(const fs::path& path) {
    fs::create_directories(path.parent_path());
    fs::path blocker = path;
    blocker += ".new";
    fs::create_directory(blocker);
}

class ConfigDialogTest : public testing::Test {
  protected:
    void SetUp() override {
        RemoveFiles();
        SphereCountSetting = 0;
    }
    void TearDown() override {
        if (dialog != nullptr) DestroyWindow(dialog);
        RemoveFiles();
    }
    static void RemoveFiles() {
        std::error_code ignored;
        fs::remove_all(std::string(SettingsFilePath) + ".new", ignored);
        fs::remove(SettingsFilePath, ignored);
        fs::remove_all(PerUserPath().parent_path(), ignored);
    }

    void Open() {
        dialog =
            CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(DLG_SCRNSAVECONFIGURE),
                               nullptr, DialogProc, 0);
        ASSERT_NE(dialog, nullptr);
        ShowWindow(dialog, SW_SHOW);
        field = GetDlgItem(dialog, IDC_SPHERE_COUNT);
        ASSERT_NE(field, nullptr);
    }
    std::string FieldText() const {
        char text[64] = {};
        GetWindowTextA(field, text, sizeof text);
        return text;
    }
    void Command(WORD id) const { SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    // The template is not visible by itself, and EndDialog hides it.
    bool Closed() const { return !IsWindowVisible(dialog); }

    HWND dialog = nullptr;
    HWND field = nullptr;
};

TEST_F(ConfigDialogTest, NoFileShowsSixtyAndOkWritesIt) {
    Open();
    EXPECT_EQ(FieldText(), "60");
    Command(IDOK);
    EXPECT_TRUE(Closed());
    EXPECT_EQ(FileContents(), "NumSpheres=60");
}

TEST_F(ConfigDialogTest, NegativeValueIsShownAndWrittenBackUnchanged) {
    std::ofstream(SettingsFilePath, std::ios::binary) << "NumSpheres=-3";
    Open();
    EXPECT_EQ(FieldText(), "-3");
    Command(IDOK);
    EXPECT_EQ(FileContents(), "NumSpheres=-3");
}

TEST_F(ConfigDialogTest, FileWithoutValueShowsZero) {
    std::ofstream(SettingsFilePath, std::ios::binary) << "spheres: many";
    Open();
    EXPECT_EQ(FieldText(), "0");
}

TEST_F(ConfigDialogTest, FieldTextConvertsAsASigned32BitNumber) {
    const struct {
        const char* text;
        const char* written;
    } cases[] = {
        {"250", "NumSpheres=250"},
        {"0042", "NumSpheres=42"},
        {"-7", "NumSpheres=-7"},
        {"2147483647", "NumSpheres=2147483647"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Open();
        SetWindowTextA(field, c.text);
        Command(IDOK);
        EXPECT_TRUE(Closed());
        EXPECT_EQ(FileContents(), c.written);
        DestroyWindow(dialog);
        dialog = nullptr;
    }
}

TEST_F(ConfigDialogTest, FurtherLinesOfTheFileAreKeptOnOk) {
    const std::string further = "\r\nMonitors=span\r\n# mine\r\nHold=3";
    std::ofstream(SettingsFilePath, std::ios::binary) << "NumSpheres=5" << further;
    Open();
    EXPECT_EQ(FieldText(), "5");
    SetWindowTextA(field, "8");
    Command(IDOK);
    EXPECT_TRUE(Closed());
    EXPECT_EQ(FileContents(), "NumSpheres=8" + further);
}

TEST_F(ConfigDialogTest, FieldAcceptsOnlyDigitsFromTheKeyboard) {
    Open();
    SetWindowTextA(field, "");
    for (char c : std::string("1a-2 x+3")) SendMessageA(field, WM_CHAR, static_cast<WPARAM>(c), 0);
    EXPECT_EQ(FieldText(), "123");
}

TEST_F(ConfigDialogTest, EnterInTheFieldActsAsOk) {
    Open();
    SetWindowTextA(field, "17");
    SetFocus(field);
    MSG enter{field, WM_KEYDOWN, VK_RETURN, 0, 0, {}};
    EXPECT_TRUE(IsDialogMessageA(dialog, &enter));
    EXPECT_TRUE(Closed());
    EXPECT_EQ(FileContents(), "NumSpheres=17");
}

TEST_F(ConfigDialogTest, CancelClosesWithoutWriting) {
    std::ofstream(SettingsFilePath, std::ios::binary) << "NumSpheres=5";
    Open();
    SetWindowTextA(field, "77");
    Command(IDCANCEL);
    EXPECT_TRUE(Closed());
    EXPECT_EQ(FileContents(), "NumSpheres=5");
}

TEST_F(ConfigDialogTest, CancelWithNoFileCreatesNone) {
    Open();
    Command(IDCANCEL);
    EXPECT_TRUE(Closed());
    EXPECT_FALSE(FileExists());
}

TEST_F(ConfigDialogTest, OtherCommandsAreAnsweredAndChangeNothing) {
    Open();
    EXPECT_EQ(
        ScreenSaverConfigureDialog(dialog, WM_COMMAND, MAKEWPARAM(IDC_SPHERE_COUNT, EN_CHANGE), 0),
        TRUE);
    EXPECT_EQ(ScreenSaverConfigureDialog(dialog, WM_TIMER, 1, 0), FALSE);
    EXPECT_FALSE(Closed());
    EXPECT_FALSE(FileExists());
}

TEST_F(ConfigDialogTest, PerUserFileIsShownAndOkMovesTheValueToTheSharedFile) {
    ASSERT_FALSE(PerUserPath().empty()) << "Wine sets LOCALAPPDATA";
    std::ofstream(SettingsFilePath, std::ios::binary) << "NumSpheres=5";
    fs::create_directories(PerUserPath().parent_path());
    std::ofstream(PerUserPath(), std::ios::binary) << "NumSpheres=21";
    Open();
    EXPECT_EQ(FieldText(), "21");
    Command(IDOK);
    EXPECT_TRUE(Closed());
    EXPECT_EQ(FileContents(), "NumSpheres=21");
    EXPECT_FALSE(fs::exists(PerUserPath()));
}

TEST_F(ConfigDialogTest, SharedFileThatCannotBeWrittenSavesToThePerUserFile) {
    std::ofstream(SettingsFilePath, std::ios::binary) << "NumSpheres=33";
    Block(SettingsFilePath);
    Open();
    SetWindowTextA(field, "8");
    Command(IDOK);
    EXPECT_TRUE(Closed());
    EXPECT_EQ(PerUserContents(), "NumSpheres=8");
    EXPECT_EQ(FileContents(), "NumSpheres=33");
    // Opened again, the dialog shows what was saved.
    DestroyWindow(dialog);
    Open();
    EXPECT_EQ(FieldText(), "8");
}

// Finds the message box that the dialog opens, notes its text and presses
// its OK button.
std::string AnswerMessageBox(HWND dialog) {
    for (int attempt = 0; attempt < 200; ++attempt) {
        HWND box = nullptr;
        while ((box = FindWindowExA(nullptr, box, "#32770", nullptr)) != nullptr) {
            if (box != dialog && IsWindowVisible(box)) {
                char text[512] = {};
                GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
                PostMessageA(box, WM_COMMAND, IDOK, 0);
                return text;
            }
        }
        Sleep(50);
    }
    return "(no message box)";
}

TEST_F(ConfigDialogTest, TextThatIsNoNumberIsReportedAndNothingIsSaved) {
    // Pasted, since the keyboard gives the field digits only.
    for (const char* text : {"", "abc", "-", "99999999999", "2147483648"}) {
        SCOPED_TRACE(text);
        std::ofstream(SettingsFilePath, std::ios::binary) << "NumSpheres=5\nHold=2";
        Open();
        SetWindowTextA(field, text);
        std::string shown;
        std::thread answer([&] { shown = AnswerMessageBox(dialog); });
        Command(IDOK);
        answer.join();
        EXPECT_NE(shown.find("whole number"), std::string::npos) << shown;
        EXPECT_FALSE(Closed());
        EXPECT_EQ(FileContents(), "NumSpheres=5\nHold=2");
        // The field is the user's again, its text selected for retyping.
        EXPECT_EQ(GetFocus(), field);
        DWORD from = 1;
        DWORD to = 0;
        SendMessageA(field, EM_GETSEL, reinterpret_cast<WPARAM>(&from),
                     reinterpret_cast<LPARAM>(&to));
        EXPECT_EQ(from, 0u);
        EXPECT_EQ(to, std::string(text).size());
        DestroyWindow(dialog);
        dialog = nullptr;
    }
}

TEST_F(ConfigDialogTest, SaveThatFailsEverywhereIsReportedAndTheDialogStaysOpen) {
    std::ofstream(SettingsFilePath, std::ios::binary) << "NumSpheres=33";
    Block(SettingsFilePath);
    Block(PerUserPath());
    Open();
    SetWindowTextA(field, "8");
    std::string shown;
    std::thread answer([&] { shown = AnswerMessageBox(dialog); });
    Command(IDOK);
    answer.join();
    EXPECT_NE(shown.find("c:/glintor.cfg"), std::string::npos) << shown;
    EXPECT_NE(shown.find(PerUserPath().string()), std::string::npos) << shown;
    EXPECT_FALSE(Closed());
    EXPECT_EQ(FileContents(), "NumSpheres=33");
    EXPECT_FALSE(fs::exists(PerUserPath()));
    EXPECT_EQ(FieldText(), "8");
}

}  // namespace
