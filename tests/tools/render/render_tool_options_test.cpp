// SPDX-License-Identifier: MIT
// glintor-render's command line: defaults, every option, and the bad input
// that must be refused with a message naming the problem.
#include "tools/render/render_tool_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr uint32_t ClockSeed = 1766370000;

TEST(RenderToolOptions, Defaults) {
    const ParsedRenderToolOptions parsed = ParseRenderToolOptions({}, ClockSeed);
    EXPECT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.options.seed, ClockSeed);
    EXPECT_EQ(parsed.options.sphereCount, 60u);
    EXPECT_EQ(parsed.options.width, 640u);
    EXPECT_EQ(parsed.options.height, 480u);
    EXPECT_EQ(parsed.options.output, "glintor.png");
    EXPECT_EQ(parsed.options.threadCount, 0u);
    EXPECT_FALSE(parsed.options.stats);
    EXPECT_FALSE(parsed.options.help);
}

TEST(RenderToolOptions, GoodCommandLines) {
    struct Case {
        std::string name;
        std::vector<std::string> arguments;
        RenderToolOptions expected;
    };
    RenderToolOptions all;
    all.seed = 4294967295u;
    all.sphereCount = 1000000;
    all.width = 16384;
    all.height = 1;
    all.output = "out/frame.png";
    all.threadCount = 3;
    all.stats = true;
    RenderToolOptions zero;
    zero.seed = 0;
    zero.sphereCount = 0;
    zero.width = 1;
    zero.height = 16384;
    RenderToolOptions help;
    help.seed = ClockSeed;
    help.help = true;
    RenderToolOptions repeated;
    repeated.seed = 2;
    repeated.sphereCount = 7;
    RenderToolOptions version;
    version.seed = ClockSeed;
    version.version = true;
    RenderToolOptions toStandardOutput;
    toStandardOutput.seed = ClockSeed;
    toStandardOutput.output = "-";
    toStandardOutput.threadCount = 0;
    RenderToolOptions ended;
    ended.seed = 4;
    const std::vector<Case> cases = {
        {"every option at its maximum",
         {"--seed", "4294967295", "--spheres", "1000000", "--size", "16384x1", "--output",
          "out/frame.png", "--threads", "3", "--stats"},
         all},
        {"the same written with =",
         {"--seed=4294967295", "--spheres=1000000", "--size=16384x1", "--output=out/frame.png",
          "--threads=3", "--stats"},
         all},
        {"minima and leading zeros",
         {"--seed", "0", "--spheres", "000", "--size", "01x16384"},
         zero},
        {"--help", {"--help"}, help},
        {"-h", {"-h"}, help},
        {"the last of a repeated option wins",
         {"--seed", "1", "--spheres", "7", "--seed", "2"},
         repeated},
        {"--version", {"--version"}, version},
        {"standard output, all threads", {"--output", "-", "--threads", "0"}, toStandardOutput},
        {"-- ends the options", {"--seed=4", "--"}, ended},
        {"a value may look like an option",
         {"--output", "--stats"},
         [] {
             RenderToolOptions named;
             named.seed = ClockSeed;
             named.output = "--stats";
             return named;
         }()},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const ParsedRenderToolOptions parsed = ParseRenderToolOptions(test.arguments, ClockSeed);
        EXPECT_EQ(parsed.error, "");
        EXPECT_EQ(parsed.options.seed, test.expected.seed);
        EXPECT_EQ(parsed.options.sphereCount, test.expected.sphereCount);
        EXPECT_EQ(parsed.options.width, test.expected.width);
        EXPECT_EQ(parsed.options.height, test.expected.height);
        EXPECT_EQ(parsed.options.output, test.expected.output);
        EXPECT_EQ(parsed.options.threadCount, test.expected.threadCount);
        EXPECT_EQ(parsed.options.stats, test.expected.stats);
        EXPECT_EQ(parsed.options.help, test.expected.help);
        EXPECT_EQ(parsed.options.version, test.expected.version);
    }
}

TEST(RenderToolOptions, BadCommandLinesNameTheProblem) {
    struct Case {
        std::vector<std::string> arguments;
        std::string error;
    };
    const std::string seedError = "--seed needs a whole number from 0 to 4294967295, not ";
    const std::string spheresError = "--spheres needs a whole number from 0 to 1000000, not ";
    const std::string sizeError = "--size needs WIDTHxHEIGHT, each from 1 to 16384, not ";
    const std::string threadsError = "--threads needs a whole number from 0 (all) to 1024, not ";
    const std::vector<Case> cases = {
        {{"--colour", "red"}, "unknown option '--colour'"},
        {{"-s"}, "unknown option '-s'"},
        {{"frame.png"}, "unexpected argument 'frame.png'"},
        {{"--seed"}, "--seed needs a value"},
        {{"--spheres", "5", "--output"}, "--output needs a value"},
        {{"--output="}, "--output needs a file name"},
        {{"--seed", "-1"}, seedError + "'-1'"},
        {{"--seed", "+1"}, seedError + "'+1'"},
        {{"--seed", "4294967296"}, seedError + "'4294967296'"},
        {{"--seed", "99999999999999999999999"}, seedError + "'99999999999999999999999'"},
        {{"--seed", "12ab"}, seedError + "'12ab'"},
        {{"--seed="}, seedError + "''"},
        {{"--spheres", "-5"}, spheresError + "'-5'"},
        {{"--spheres", "1000001"}, spheresError + "'1000001'"},
        {{"--spheres", "sixty"}, spheresError + "'sixty'"},
        {{"--spheres", " 60"}, spheresError + "' 60'"},
        {{"--size", "0x480"}, sizeError + "'0x480'"},
        {{"--size", "640x0"}, sizeError + "'640x0'"},
        {{"--size", "640"}, sizeError + "'640'"},
        {{"--size", "640x"}, sizeError + "'640x'"},
        {{"--size", "x480"}, sizeError + "'x480'"},
        {{"--size", "640x480x2"}, sizeError + "'640x480x2'"},
        {{"--size", "-640x480"}, sizeError + "'-640x480'"},
        {{"--size", "640X480"}, sizeError + "'640X480'"},
        {{"--size", "16385x480"}, sizeError + "'16385x480'"},
        {{"--threads", "-1"}, threadsError + "'-1'"},
        {{"--threads", "1025"}, threadsError + "'1025'"},
        {{"--threads", "many"}, threadsError + "'many'"},
        {{"--", "--seed", "5"}, "unexpected argument '--seed'"},
        {{"--", "--"}, "unexpected argument '--'"},
        {{"--version=2"}, "unknown option '--version=2'"},
    };
    for (const Case& test : cases) {
        std::string name;
        for (const std::string& argument : test.arguments) name += " " + argument;
        SCOPED_TRACE(name);
        const ParsedRenderToolOptions parsed = ParseRenderToolOptions(test.arguments, ClockSeed);
        EXPECT_EQ(parsed.error, test.error);
        EXPECT_EQ(parsed.error.find('\n'), std::string::npos) << "one line";
    }
}

TEST(RenderToolOptions, UsageNamesEveryOption) {
    const std::string usage = Usage();
    for (const char* option : {"--seed", "--spheres", "--size", "--output", "--threads", "--stats",
                               "--version", "--help", "--  "}) {
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    }
    EXPECT_NE(usage.find("1000000"), std::string::npos) << "the sphere maximum";
    EXPECT_EQ(usage.back(), '\n');
    EXPECT_STREQ(RenderToolVersion, "glintor-render " GLINTOR_VERSION);
}

}  // namespace
