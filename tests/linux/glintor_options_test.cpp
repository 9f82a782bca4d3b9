// SPDX-License-Identifier: MIT
// glintor's command line: what each form means and what is refused.
#include "linux/glintor_options.h"

#include <gtest/gtest.h>
// After GoogleTest: Xlib's macros (None, Bool) clash with its names.
#include <X11/Xutil.h>

#include <string>
#include <vector>

namespace {

ParsedGlintorOptions Parse(const std::vector<const char*>& arguments,
                           const char* screensaverWindow = nullptr) {
    std::vector<const char*> argv{"glintor"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return ParseGlintorOptions(static_cast<int>(argv.size()), argv.data(), screensaverWindow);
}

struct Accepted {
    const char* name;
    std::vector<const char*> arguments;
    const char* screensaverWindow;
    Target target;
    unsigned long windowId;
    uint32_t sphereCount;
    std::optional<uint32_t> seed;
};

TEST(GlintorOptions, AcceptedCommandLines) {
    const Accepted cases[] = {
        {"nothing: own window, 60 spheres", {}, nullptr, Target::OwnWindow, 0, 60, std::nullopt},
        {"fullscreen", {"--fullscreen"}, nullptr, Target::FullScreen, 0, 60, std::nullopt},
        {"one dash", {"-fullscreen"}, nullptr, Target::FullScreen, 0, 60, std::nullopt},
        {"root", {"-root"}, nullptr, Target::Root, 0, 60, std::nullopt},
        {"window id hex",
         {"-window-id", "0x2a00007"},
         nullptr,
         Target::GivenWindow,
         0x2a00007,
         60,
         std::nullopt},
        {"window id decimal",
         {"--window-id", "44040199"},
         nullptr,
         Target::GivenWindow,
         44040199,
         60,
         std::nullopt},
        {"window id with =",
         {"--window-id=0X1F"},
         nullptr,
         Target::GivenWindow,
         0x1f,
         60,
         std::nullopt},
        {"spheres and seed",
         {"--spheres", "7", "--seed", "4294967295"},
         nullptr,
         Target::OwnWindow,
         0,
         7,
         4294967295u},
        {"no spheres", {"--spheres=0"}, nullptr, Target::OwnWindow, 0, 0, std::nullopt},
        {"most spheres",
         {"-spheres", "1000000"},
         nullptr,
         Target::OwnWindow,
         0,
         1000000,
         std::nullopt},
        {"leading zeros", {"--spheres", "007"}, nullptr, Target::OwnWindow, 0, 7, std::nullopt},
        {"xscreensaver's window", {}, "0x400008", Target::GivenWindow, 0x400008, 60, std::nullopt},
        {"xscreensaver's window replaces root",
         {"-root"},
         "0x400008",
         Target::GivenWindow,
         0x400008,
         60,
         std::nullopt},
        {"-window-id wins over the variable",
         {"-window-id", "99"},
         "0x400008",
         Target::GivenWindow,
         99,
         60,
         std::nullopt},
        {"an empty variable is no window", {}, "", Target::OwnWindow, 0, 60, std::nullopt},
        {"-window is the window of its own",
         {"-window"},
         nullptr,
         Target::OwnWindow,
         0,
         60,
         std::nullopt},
        {"xscreensaver's settings preview: the window id wins over -root",
         {"--root", "--window-id", "0x2a00007"},
         nullptr,
         Target::GivenWindow,
         0x2a00007,
         60,
         std::nullopt},
        {"and over -window, in either order",
         {"-window-id", "77", "-window"},
         nullptr,
         Target::GivenWindow,
         77,
         60,
         std::nullopt},
        {"a full-screen saver", {"--saver"}, nullptr, Target::FullScreen, 0, 60, std::nullopt},
        {"--saver is full screen already",
         {"--fullscreen", "-saver"},
         nullptr,
         Target::FullScreen,
         0,
         60,
         std::nullopt},
        {"a geometry is ignored in a window handed over",
         {"-root", "-geometry", "100x100+5+5"},
         "0x400008",
         Target::GivenWindow,
         0x400008,
         60,
         std::nullopt},
        {"-- ends the options",
         {"--spheres", "3", "--"},
         nullptr,
         Target::OwnWindow,
         0,
         3,
         std::nullopt},
    };
    for (const Accepted& accepted : cases) {
        SCOPED_TRACE(accepted.name);
        const ParsedGlintorOptions parsed = Parse(accepted.arguments, accepted.screensaverWindow);
        ASSERT_EQ(parsed.error, "");
        EXPECT_EQ(parsed.options.target, accepted.target);
        EXPECT_EQ(parsed.options.windowId, accepted.windowId);
        EXPECT_EQ(parsed.options.sphereCount, accepted.sphereCount);
        EXPECT_EQ(parsed.options.seed, accepted.seed);
        EXPECT_FALSE(parsed.options.help);
    }
}

TEST(GlintorOptions, HelpInEitherSpelling) {
    EXPECT_TRUE(Parse({"--help"}).options.help);
    EXPECT_TRUE(Parse({"-h"}).options.help);
}

TEST(GlintorOptions, VersionNamesTheProjectsVersion) {
    for (const char* spelling : {"--version", "-version"}) {
        SCOPED_TRACE(spelling);
        const ParsedGlintorOptions parsed = Parse({spelling});
        ASSERT_EQ(parsed.error, "");
        EXPECT_TRUE(parsed.options.version);
        EXPECT_FALSE(parsed.options.help);
    }
    EXPECT_STREQ(GlintorVersion, "glintor " GLINTOR_VERSION);
}

// What xscreensaver and its users pass to every hack: accepted in either
// spelling and without effect, except -display.
TEST(GlintorOptions, HackOptionsAreAcceptedInEitherSpelling) {
    const std::vector<std::vector<const char*>> cases = {
        {"fps"},     {"delay", "20000"}, {"delay", "0"}, {"visual", "default"}, {"visual", "0x21"},
        {"install"}, {"mono"},           {"no-fps"},
    };
    for (const auto& hackOption : cases) {
        for (const char* dashes : {"-", "--"}) {
            std::vector<std::string> text{dashes + std::string(hackOption[0])};
            text.insert(text.end(), hackOption.begin() + 1, hackOption.end());
            SCOPED_TRACE(text[0] + (text.size() > 1 ? " " + text[1] : ""));
            std::vector<const char*> arguments{"-root"};
            for (const std::string& part : text) arguments.push_back(part.c_str());
            arguments.push_back("--spheres=9");
            const ParsedGlintorOptions parsed = Parse(arguments);
            ASSERT_EQ(parsed.error, "");
            EXPECT_EQ(parsed.options.target, Target::Root);
            EXPECT_EQ(parsed.options.sphereCount, 9u);
            EXPECT_EQ(parsed.options.display, "");
            EXPECT_EQ(parsed.options.threadCount, 0u);
            EXPECT_EQ(parsed.options.holdSeconds, 0u);
        }
    }
}

struct Tuning {
    const char* name;
    std::vector<const char*> arguments;
    unsigned threadCount;
    uint32_t holdSeconds;
    const char* display;
};

TEST(GlintorOptions, ThreadsHoldAndDisplay) {
    const Tuning cases[] = {
        {"defaults: all threads, no hold", {}, 0, 0, ""},
        {"one thread", {"--threads", "1"}, 1, 0, ""},
        {"all threads by name", {"-threads=0"}, 0, 0, ""},
        {"most threads", {"--threads", "1024"}, 1024, 0, ""},
        {"hold", {"--hold", "5"}, 0, 5, ""},
        {"longest hold", {"-hold=86400"}, 0, 86400, ""},
        {"display", {"-display", ":3"}, 0, 0, ":3"},
        {"display with =", {"--display=host:0.1"}, 0, 0, "host:0.1"},
        {"all three", {"--threads", "2", "--hold", "30", "-display", ":1"}, 2, 30, ":1"},
    };
    for (const Tuning& tuning : cases) {
        SCOPED_TRACE(tuning.name);
        const ParsedGlintorOptions parsed = Parse(tuning.arguments);
        ASSERT_EQ(parsed.error, "");
        EXPECT_EQ(parsed.options.threadCount, tuning.threadCount);
        EXPECT_EQ(parsed.options.holdSeconds, tuning.holdSeconds);
        EXPECT_EQ(parsed.options.display, tuning.display);
    }
}

struct Refused {
    std::vector<const char*> arguments;
    const char* screensaverWindow;
    const char* error;
};

TEST(GlintorOptions, RefusedCommandLinesSayWhy) {
    const Refused cases[] = {
        {{"--bogus"}, nullptr, "unknown option '--bogus'"},
        {{"stray"}, nullptr, "unexpected argument 'stray'"},
        {{"-"}, nullptr, "unexpected argument '-'"},
        {{"--spheres"}, nullptr, "option '--spheres' needs a value"},
        {{"--spheres", "1000001"},
         nullptr,
         "--spheres needs a whole number from 0 to 1000000, not '1000001'"},
        {{"--spheres", "-1"},
         nullptr,
         "--spheres needs a whole number from 0 to 1000000, not '-1'"},
        {{"--spheres", "+5"},
         nullptr,
         "--spheres needs a whole number from 0 to 1000000, not '+5'"},
        {{"--spheres", "5x"},
         nullptr,
         "--spheres needs a whole number from 0 to 1000000, not '5x'"},
        {{"--spheres", ""}, nullptr, "--spheres needs a whole number from 0 to 1000000, not ''"},
        {{"--spheres", "99999999999999999999999"},
         nullptr,
         "--spheres needs a whole number from 0 to 1000000, not '99999999999999999999999'"},
        {{"--seed", "4294967296"},
         nullptr,
         "--seed needs a whole number from 0 to 4294967295, not '4294967296'"},
        {{"-window-id", "0"},
         nullptr,
         "-window-id needs a window id in decimal or 0x hex, not '0'"},
        {{"-window-id", "0x"},
         nullptr,
         "-window-id needs a window id in decimal or 0x hex, not '0x'"},
        {{"-window-id", "0x100000000"},
         nullptr,
         "-window-id needs a window id in decimal or 0x hex, not '0x100000000'"},
        {{"-window-id", "0x0x12"},
         nullptr,
         "-window-id needs a window id in decimal or 0x hex, not '0x0x12'"},
        {{"--root=yes"}, nullptr, "option '-root' takes no value"},
        {{"--fullscreen", "-root"}, nullptr, "'--fullscreen' and '-root' exclude each other"},
        {{"-root", "--saver"}, nullptr, "'-root' and '--saver' exclude each other"},
        {{"-window", "-root"}, nullptr, "'-window' and '-root' exclude each other"},
        {{"-saver", "--window"}, nullptr, "'-saver' and '--window' exclude each other"},
        {{"--window-id=5", "--fullscreen"},
         nullptr,
         "'--fullscreen' and '--window-id' exclude each other"},
        {{"--saver", "-geometry", "10x10"},
         nullptr,
         "'--saver' and '-geometry' exclude each other"},
        {{"-geometry", "big"},
         nullptr,
         "-geometry needs WIDTHxHEIGHT, +X+Y or both (such as 800x600+0+0), not 'big'"},
        {{"-geometry"}, nullptr, "option '-geometry' needs a value"},
        {{"--", "-root"}, nullptr, "unexpected argument '-root'"},
        {{"--", "--"}, nullptr, "unexpected argument '--'"},
        {{"--saver=1"}, nullptr, "option '-saver' takes no value"},
        {{}, "window", "XSCREENSAVER_WINDOW is not a window id: 'window'"},
        {{"--threads", "1025"},
         nullptr,
         "--threads needs a whole number from 0 (all) to 1024, not '1025'"},
        {{"--threads", "-2"},
         nullptr,
         "--threads needs a whole number from 0 (all) to 1024, not '-2'"},
        {{"--threads"}, nullptr, "option '--threads' needs a value"},
        {{"--hold", "86401"},
         nullptr,
         "--hold needs a whole number of seconds from 0 to 86400, not '86401'"},
        {{"--hold", "1.5"},
         nullptr,
         "--hold needs a whole number of seconds from 0 to 86400, not '1.5'"},
        {{"-delay", "fast"}, nullptr, "-delay needs a whole number of microseconds, not 'fast'"},
        {{"-delay"}, nullptr, "option '-delay' needs a value"},
        {{"-visual"}, nullptr, "option '-visual' needs a value"},
        {{"-display", ""}, nullptr, "-display needs a display name"},
        {{"-fps=1"}, nullptr, "option '-fps' takes no value"},
        {{"--mono=yes"}, nullptr, "option '-mono' takes no value"},
        {{"--version=2"}, nullptr, "option '-version' takes no value"},
    };
    for (const Refused& refused : cases) {
        SCOPED_TRACE(refused.error);
        EXPECT_EQ(Parse(refused.arguments, refused.screensaverWindow).error, refused.error);
    }
}

// The window's place: -geometry as every X program reads it.
TEST(GlintorOptions, GeometryOfTheOwnWindow) {
    struct Case {
        const char* text;
        WindowGeometry geometry;
        WindowPlacement placement;  // on a 1000 x 800 screen, 640 x 480 by default
    };
    const Case cases[] = {
        {"800x600+10+20",
         {true, 800, 600, true, 10, 20, false, false},
         {10, 20, 800, 600, NorthWestGravity}},
        {"=300X200",
         {true, 300, 200, false, 0, 0, false, false},
         {0, 0, 300, 200, NorthWestGravity}},
        {"+0+0", {false, 0, 0, true, 0, 0, false, false}, {0, 0, 640, 480, NorthWestGravity}},
        // From the right and bottom edges, to the window's far edges.
        {"100x50-10-20",
         {true, 100, 50, true, 10, 20, true, true},
         {890, 730, 100, 50, SouthEastGravity}},
        {"-0+5", {false, 0, 0, true, 0, 5, true, false}, {360, 5, 640, 480, NorthEastGravity}},
        {"+5-0", {false, 0, 0, true, 5, 0, false, true}, {5, 320, 640, 480, SouthWestGravity}},
        {"32767x1+32767+0",
         {true, 32767, 1, true, 32767, 0, false, false},
         {32767, 0, 32767, 1, NorthWestGravity}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.text);
        const ParsedGlintorOptions parsed = Parse({"-geometry", test.text});
        ASSERT_EQ(parsed.error, "");
        EXPECT_EQ(parsed.options.target, Target::OwnWindow);
        ASSERT_TRUE(parsed.options.geometry);
        const WindowGeometry& geometry = *parsed.options.geometry;
        EXPECT_EQ(geometry.hasSize, test.geometry.hasSize);
        EXPECT_EQ(geometry.width, test.geometry.width);
        EXPECT_EQ(geometry.height, test.geometry.height);
        EXPECT_EQ(geometry.hasPosition, test.geometry.hasPosition);
        EXPECT_EQ(geometry.x, test.geometry.x);
        EXPECT_EQ(geometry.y, test.geometry.y);
        EXPECT_EQ(geometry.fromRight, test.geometry.fromRight);
        EXPECT_EQ(geometry.fromBottom, test.geometry.fromBottom);
        const WindowPlacement placement = PlaceWindow(geometry, 1000, 800, 640, 480);
        EXPECT_EQ(placement.x, test.placement.x);
        EXPECT_EQ(placement.y, test.placement.y);
        EXPECT_EQ(placement.width, test.placement.width);
        EXPECT_EQ(placement.height, test.placement.height);
        EXPECT_EQ(placement.gravity, test.placement.gravity);
    }
    for (const char* bad :
         {"",         "=",         "800",        "800x",          "x600",          "0x600",
          "800x0",    "800x600+5", "800x600+5+", "800x600++5+5",  "800x600+5+5+",  "+-5+5",
          "800x600 ", " 800x600",  "32768x10",   "10x10+32768+0", "99999999999x1", "8e2x600",
          "800*600",  "+5+5x10"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(ParseWindowGeometry(bad));
    }
}

}  // namespace
