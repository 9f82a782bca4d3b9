// SPDX-License-Identifier: MIT
// Whole command lines as Windows, Explorer, the Control Panel and other
// programs start a screen saver, and what else may arrive.
#include "saver/command_line.h"

#include <gtest/gtest.h>

namespace {

TEST(CommandLineTest, PicksTheModeAndWindowWhereverTheProgramPathEnds) {
    const struct {
        const char* name;
        const wchar_t* line;
        SaverMode mode;
        uintptr_t window;
    } cases[] = {
        // What the system starts: an 8.3 path, a quoted long path, or an
        // unquoted long path with blanks where no short names exist.
        {"8.3 saver", L"C:\\WINDOWS\\system32\\GLINTO~1.SCR /s", SaverMode::Saver, 0},
        {"8.3 preview", L"C:\\WINDOWS\\system32\\GLINTO~1.SCR /p 1312768", SaverMode::Preview,
         1312768},
        {"8.3 settings", L"C:\\PROGRA~1\\Glintor\\GLINTO~1.SCR /c:197442", SaverMode::Configure,
         197442},
        {"quoted saver", L"\"C:\\Program Files\\Glintor\\GlintorSaver.scr\" /s", SaverMode::Saver,
         0},
        {"quoted preview", L"\"C:\\Program Files\\Glintor\\GlintorSaver.scr\" /p 1234",
         SaverMode::Preview, 1234},
        {"quoted test verb", L"\"C:\\Windows\\System32\\GlintorSaver.scr\" /S", SaverMode::Saver,
         0},
        {"quoted configure verb", L"\"C:\\Program Files\\Glintor\\GlintorSaver.scr\"",
         SaverMode::Configure, 0},
        {"unquoted saver", L"C:\\Program Files\\Glintor\\GlintorSaver.scr /s", SaverMode::Saver, 0},
        {"unquoted preview", L"C:\\Program Files\\Glintor\\GlintorSaver.scr /p:1234",
         SaverMode::Preview, 1234},
        {"unquoted settings", L"C:\\Program Files (x86)\\My Savers\\GlintorSaver.scr /c 5678",
         SaverMode::Configure, 5678},
        {"unquoted, no argument", L"C:\\Program Files\\Glintor\\GlintorSaver.scr",
         SaverMode::Configure, 0},
        {"bare name", L"GlintorSaver.scr -P 77", SaverMode::Preview, 77},
        {"Wine's own path", L"Z:\\work\\out\\GlintorSaver.scr /s", SaverMode::Saver, 0},
        // Started with the path as the application name alone: the line
        // holds only the arguments.
        {"arguments only", L"/s", SaverMode::Saver, 0},
        {"empty line", L"", SaverMode::Configure, 0},
        {"blanks only", L"   ", SaverMode::Configure, 0},
        // Pieces of a path that only look like switches.
        {"switch inside quotes", L"\"C:\\Tools -s\\GlintorSaver.scr\" /c", SaverMode::Configure, 0},
        {"slash inside quotes", L"\"C:\\x /p 9\\GlintorSaver.scr\"", SaverMode::Configure, 0},
        {"word starting with a dash", L"C:\\My -savers\\GlintorSaver.scr /p 12", SaverMode::Preview,
         12},
        {"dash and letter in a path", L"C:\\x -c\\GlintorSaver.scr", SaverMode::Configure, 0},
        {"lone dash", L"C:\\Savers\\- copy\\GlintorSaver.scr /s", SaverMode::Saver, 0},
        {"no blank after the quote", L"\"C:\\a b\\GlintorSaver.scr\"/s", SaverMode::Saver, 0},
        {"quote never closed", L"\"C:\\a b\\GlintorSaver.scr /s", SaverMode::Configure, 0},
        {"tabs", L"\"C:\\GlintorSaver.scr\"\t/p\t42", SaverMode::Preview, 42},
        {"blanks around", L"  GlintorSaver.scr   /s  ", SaverMode::Saver, 0},
        // The first switch counts; unknown words are passed over.
        {"first switch wins", L"GlintorSaver.scr /s /c", SaverMode::Saver, 0},
        {"unknown switch passed over", L"GlintorSaver.scr /x /s", SaverMode::Saver, 0},
        {"unknown switch alone", L"GlintorSaver.scr /x", SaverMode::Configure, 0},
        {"letter not alone", L"GlintorSaver.scr /save", SaverMode::Configure, 0},
        // Handles.
        {"preview without handle", L"GlintorSaver.scr /p", SaverMode::None, 0},
        {"preview colon only", L"GlintorSaver.scr /p:", SaverMode::None, 0},
        {"preview handle not a number", L"GlintorSaver.scr /p abc", SaverMode::None, 0},
        {"preview handle with letters", L"GlintorSaver.scr /p 12ab", SaverMode::None, 0},
        {"preview handle beyond 64 bits", L"GlintorSaver.scr /p 99999999999999999999999999",
         SaverMode::None, 0},
        {"preview colon and blank", L"GlintorSaver.scr /p: 31", SaverMode::Preview, 31},
        {"settings upper case", L"GlintorSaver.scr /C:5678", SaverMode::Configure, 5678},
        {"settings dash", L"GlintorSaver.scr -c 5678", SaverMode::Configure, 5678},
        // The Windows 9x password change does nothing.
        {"password change", L"C:\\WINDOWS\\GLINTO~1.SCR /a 1234", SaverMode::None, 0},
        {"password change colon", L"GlintorSaver.scr -A:1234", SaverMode::None, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SaverCommand command = ParseCommandLine(c.line);
        EXPECT_EQ(command.mode, c.mode);
        EXPECT_EQ(command.window, c.window);
    }
}

TEST(CommandLineTest, SettingsWithoutAHandleBelongToTheForegroundWindow) {
    const struct {
        const wchar_t* line;
        bool ownedByForeground;
    } cases[] = {
        {L"GlintorSaver.scr /c", true},
        {L"GlintorSaver.scr -C", true},
        {L"GlintorSaver.scr /c:", true},
        {L"GlintorSaver.scr /c:5678", false},
        {L"GlintorSaver.scr /c 5678", false},
        // Explorer's Configure verb passes nothing: no owner.
        {L"GlintorSaver.scr", false},
        {L"GlintorSaver.scr /s", false},
        {L"GlintorSaver.scr /p 5", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.line));
        EXPECT_EQ(ParseCommandLine(c.line).ownedByForeground, c.ownedByForeground);
    }
}

}  // namespace
