// SPDX-License-Identifier: MIT
// What ends glintor --saver: the display's density, the pointer's watch, and which
// command lines make a saver at all.
#include "linux/saver_input.h"

#include <gtest/gtest.h>

#include <vector>

#include "linux/glintor_options.h"

namespace {

TEST(SaverInput, DensityFromTheXftDpiResource) {
    const std::vector<std::pair<const char*, std::optional<unsigned>>> cases = {
        {"Xft.dpi:\t192\n", 192},
        {"Xcursor.size:\t24\nXft.dpi:\t144.0\nXft.antialias:\t1\n", 144},
        {"Xft.dpi: 120", 120},
        {"", std::nullopt},
        {"Xft.antialias:\t1\n", std::nullopt},
        {"*dpi:\t192\n", std::nullopt},
        {"Xft.dpi:\tlarge\n", std::nullopt},
        {"Xft.dpi:\t0\n", std::nullopt},
        {"Xft.dpi:\t-96\n", std::nullopt},
        {"Xft.dpi:\t99999999999999999999\n", std::nullopt},
    };
    for (const auto& [resources, dpi] : cases) {
        SCOPED_TRACE(resources);
        EXPECT_EQ(ResourceDpi(resources), dpi);
    }
}

TEST(SaverInput, MovementBeyondTheSlackInAnyDirectionEnds) {
    struct Case {
        int x;
        int y;
        bool far;
    };
    // From (100, 100) with a slack of 4.
    const std::vector<Case> cases =
        {
            {100, 100, false}, {104, 100, false}, {96, 104, false}, {104, 96, false},
            {105, 100, true},  {95, 100, true},   {100, 105, true}, {100, 95, true},
            {103, 103, false},  // diagonal: each direction on its own, as on Windows
        };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::to_string(test.x) + "," + std::to_string(test.y));
        PointerWatch watch;
        EXPECT_FALSE(watch.MovedFar(100, 100)) << "the first position only starts the watch";
        EXPECT_EQ(watch.MovedFar(test.x, test.y), test.far);
    }
    // The start stays where the pointer first was: small steps add up.
    PointerWatch creeping;
    creeping.MovedFar(0, 0);
    EXPECT_FALSE(creeping.MovedFar(3, 0));
    EXPECT_TRUE(creeping.MovedFar(6, 0));
}

TEST(SaverInput, OnlyAFullScreenWindowOfItsOwnIsASaver) {
    const char* saver[] = {"glintor", "--saver", "--spheres", "20"};
    const ParsedGlintorOptions own = ParseGlintorOptions(4, saver, nullptr);
    ASSERT_EQ(own.error, "");
    EXPECT_TRUE(own.options.saver);
    EXPECT_EQ(own.options.target, Target::FullScreen);
    // Run by xscreensaver, which handles the input itself.
    const ParsedGlintorOptions handedOver = ParseGlintorOptions(4, saver, "0x400008");
    ASSERT_EQ(handedOver.error, "");
    EXPECT_FALSE(handedOver.options.saver);
    EXPECT_EQ(handedOver.options.target, Target::GivenWindow);
    const char* fullScreen[] = {"glintor", "--fullscreen"};
    EXPECT_FALSE(ParseGlintorOptions(2, fullScreen, nullptr).options.saver);
}

}  // namespace
