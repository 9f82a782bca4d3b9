// The command lines Windows hands a screen saver, and what else may arrive.
#include "saver/command_line.h"

#include <gtest/gtest.h>

namespace {

TEST(CommandLineTest, PicksTheModeAndWindow) {
    const struct {
        const char* arguments;
        SaverMode mode;
        uintptr_t window;
    } cases[] = {
        {"/s", SaverMode::Saver, 0},
        {"-S", SaverMode::Saver, 0},
        {"  /s  ", SaverMode::Saver, 0},
        {"/p 1234", SaverMode::Preview, 1234},
        {"-P 1234", SaverMode::Preview, 1234},
        {"/p:1234", SaverMode::Preview, 1234},
        {"/p", SaverMode::None, 0},
        {"/p abc", SaverMode::None, 0},
        {"/p 99999999999999999999999999", SaverMode::None, 0},
        {"/c", SaverMode::Configure, 0},
        {"/C:5678", SaverMode::Configure, 5678},
        {"-c 5678", SaverMode::Configure, 5678},
        {"", SaverMode::Configure, 0},
        {"   ", SaverMode::Configure, 0},
        {"/a 1234", SaverMode::None, 0},
        {"/x", SaverMode::None, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const SaverCommand command = ParseCommandLine(c.arguments);
        EXPECT_EQ(command.mode, c.mode);
        EXPECT_EQ(command.window, c.window);
    }
}

}  // namespace
