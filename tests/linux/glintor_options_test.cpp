// SPDX-License-Identifier: MIT
// glintor's command line: what each form means and what is refused.
#include "linux/glintor_options.h"

#include <gtest/gtest.h>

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
        {"install"}, {"mono"},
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
        {{"-root", "-window-id", "5"},
         nullptr,
         "--fullscreen, -root and -window-id exclude each other"},
        {{"--fullscreen", "-root"},
         nullptr,
         "--fullscreen, -root and -window-id exclude each other"},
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

}  // namespace
