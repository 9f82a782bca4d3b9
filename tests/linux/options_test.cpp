// glintor's command line: what each form means and what is refused.
#include "linux/options.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

ParsedOptions Parse(const std::vector<const char*>& arguments,
                    const char* screensaverWindow = nullptr) {
    std::vector<const char*> argv{"glintor"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return ParseOptions(static_cast<int>(argv.size()), argv.data(), screensaverWindow);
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
        const ParsedOptions parsed = Parse(accepted.arguments, accepted.screensaverWindow);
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
    };
    for (const Refused& refused : cases) {
        SCOPED_TRACE(refused.error);
        EXPECT_EQ(Parse(refused.arguments, refused.screensaverWindow).error, refused.error);
    }
}

}  // namespace
