// SPDX-License-Identifier: MIT
// glintor as a program of the desktop, under an Xvfb server of each test's
// own: --saver ends on input as the Windows saver does (typed and moved with
// xdotool, through the server like a real keyboard and mouse), -geometry
// places its window, the window carries the desktop's icon, and "all
// threads" are those of the processors it may run on.
#include <gtest/gtest.h>
// After GoogleTest: Xlib's macros (None, Bool) clash with its names.
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <sched.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "glintor_on_x.h"
#include "x_test_support.h"

namespace {

class GlintorOnADesktop : public GlintorOnX {
  protected:
    // Runs xdotool with these arguments; false (and the test skipped) when
    // it cannot drive the server.
    bool Xdotool(const std::vector<std::string>& arguments) {
        std::vector<std::string> command{"xdotool"};
        command.insert(command.end(), arguments.begin(), arguments.end());
        ChildProcess xdotool(command, Environment());
        const auto status = xdotool.WaitForExit(EndTimeout);
        if (ExitedWith(status, 0)) return true;
        ADD_FAILURE() << "xdotool could not drive the server: " << xdotool.Errors();
        return false;
    }

    // glintor with these arguments, once its window is there and drawing.
    std::unique_ptr<ChildProcess> StartDrawing(const std::vector<std::string>& arguments) {
        std::vector<std::string> command{Glintor};
        command.insert(command.end(), arguments.begin(), arguments.end());
        auto glintor = std::make_unique<ChildProcess>(command, Environment());
        const Window window = WaitForOwnWindow(*glintor);
        EXPECT_NE(window, 0u) << "glintor opened no window: " << glintor->Errors();
        EXPECT_TRUE(window != 0 &&
                    WaitUntil([&] { return HasDrawnFirstRow(display, window); }, 20s))
            << "nothing drawn: " << glintor->Errors();
        return glintor;
    }

    // The density desktops tell X programs to draw at.
    void SetXftDpi(unsigned dpi) {
        const std::string resources = "Xft.dpi:\t" + std::to_string(dpi) + "\n";
        XChangeProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER, XA_STRING, 8,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(resources.data()),
                        static_cast<int>(resources.size()));
        XSync(display, False);
    }

    void ExpectEndedCleanly(ChildProcess& glintor) {
        const auto status = glintor.WaitForExit(EndTimeout);
        EXPECT_TRUE(ExitedWith(status, 0)) << Describe(status) << "\n" << glintor.Errors();
        EXPECT_EQ(glintor.Errors(), "");
    }

    void ExpectStillRunning(ChildProcess& glintor, const char* after) {
        std::this_thread::sleep_for(500ms);
        EXPECT_TRUE(glintor.Running()) << "it ended after " << after << ": " << glintor.Errors();
    }
};

struct SaverInput {
    const char* name;
    std::vector<std::string> xdotool;
};

class GlintorSaverInput : public GlintorOnADesktop,
                          public testing::WithParamInterface<SaverInput> {};

TEST_P(GlintorSaverInput, EndsTheSaver) {
    StartServer(320, 240);
    if (IsSkipped()) return;
    if (!Xdotool({"mousemove", "100", "100"})) return;
    auto glintor = StartDrawing({"--saver", "--spheres", "20"});
    if (HasFailure()) return;
    if (!Xdotool(GetParam().xdotool)) return;
    ExpectEndedCleanly(*glintor);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, GlintorSaverInput,
    testing::Values(SaverInput{"Letter", {"key", "a"}}, SaverInput{"ShiftAlone", {"key", "shift"}},
                    SaverInput{"LeftButton", {"click", "1"}},
                    SaverInput{"RightButton", {"click", "3"}},
                    SaverInput{"WheelTurn", {"click", "5"}},
                    SaverInput{"HorizontalWheelTurn", {"click", "6"}},
                    SaverInput{"PointerMovedFar", {"mousemove", "100", "130"}}),
    [](const testing::TestParamInfo<SaverInput>& info) { return info.param.name; });

// 4 pixels at 96 DPI, 8 at 192, in either direction, counted from where the
// pointer was when the saver appeared.
TEST_F(GlintorOnADesktop, SaverKeepsRunningWithinThePointersSlack) {
    struct Case {
        unsigned dpi;
        std::vector<std::string> within;  // positions from (100, 100)
        std::vector<std::string> beyond;
    };
    const std::vector<Case> cases = {
        {96, {"104", "96"}, {"100", "105"}},
        {192, {"108", "92"}, {"91", "100"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::to_string(test.dpi) + " DPI");
        StartServer(320, 240);
        if (IsSkipped()) return;
        SetXftDpi(test.dpi);
        if (!Xdotool({"mousemove", "100", "100"})) return;
        auto glintor = StartDrawing({"--saver", "--spheres", "20"});
        if (HasFailure()) return;
        if (!Xdotool({"mousemove", test.within[0], test.within[1]})) return;
        ExpectStillRunning(*glintor, "a movement within the slack");
        if (!Xdotool({"mousemove", test.beyond[0], test.beyond[1]})) return;
        ExpectEndedCleanly(*glintor);
    }
}

// Only the saver ends on any input: full screen, buttons and the pointer
// leave glintor running, as they always have.
TEST_F(GlintorOnADesktop, FullScreenIgnoresButtonsAndThePointer) {
    StartServer(320, 240);
    if (IsSkipped()) return;
    auto glintor = StartDrawing({"--fullscreen", "--spheres", "20"});
    if (HasFailure()) return;
    if (!Xdotool(
            {"mousemove", "10", "10", "click", "1", "click", "5", "mousemove", "300", "200"})) {
        return;
    }
    ExpectStillRunning(*glintor, "buttons and pointer movements");
    glintor->Signal(SIGTERM);
    ExpectEndedCleanly(*glintor);
}

TEST_F(GlintorOnADesktop, GeometryPlacesTheWindowOfItsOwn) {
    struct Case {
        const char* geometry;
        int x, y, width, height;
        long hints;  // which WM_NORMAL_HINTS say the user chose
    };
    const std::vector<Case> cases = {
        {"300x200+40+50", 40, 50, 300, 200, USSize | USPosition},
        {"200x100-10-20", 590, 480, 200, 100, USSize | USPosition},
        {"+7+9", 7, 9, 640, 480, USPosition},
        {"160x90", 0, 0, 160, 90, USSize},
    };
    StartServer(800, 600);
    if (IsSkipped()) return;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.geometry);
        ChildProcess glintor(
            {Glintor, "-window", "-geometry", test.geometry, "--seed", "4", "--spheres", "9"},
            Environment());
        const Window window = WaitForOwnWindow(glintor);
        ASSERT_NE(window, 0u) << "glintor opened no window: " << glintor.Errors();
        // Without a window manager the window is where it asked to be.
        XWindowAttributes attributes;
        ASSERT_NE(XGetWindowAttributes(display, window, &attributes), 0);
        EXPECT_EQ(attributes.x, test.x);
        EXPECT_EQ(attributes.y, test.y);
        EXPECT_EQ(attributes.width, test.width);
        EXPECT_EQ(attributes.height, test.height);
        XSizeHints hints{};
        long supplied = 0;
        ASSERT_NE(XGetWMNormalHints(display, window, &hints, &supplied), 0);
        EXPECT_EQ(hints.flags & (USSize | USPosition), test.hints);
        const Image reference = Reference(4, 9, test.width, test.height);
        WatchFrameFill(display, window, reference, true, glintor);
        glintor.Signal(SIGTERM);
        EXPECT_TRUE(ExitedWith(glintor.WaitForExit(EndTimeout), 0)) << glintor.Errors();
    }
}

// _NET_WM_ICON: for each size its width, its height and its pixels
// 0xAARRGGBB, each 32-bit item a long as Xlib hands them out; the pixels are
// those of the desktop's icon files, opaque.
TEST_F(GlintorOnADesktop, WindowCarriesTheDesktopsIcon) {
    StartServer(320, 240);
    if (IsSkipped()) return;
    ChildProcess glintor({Glintor, "--spheres", "5"}, Environment());
    const Window window = WaitForOwnWindow(glintor);
    ASSERT_NE(window, 0u) << "glintor opened no window: " << glintor.Errors();

    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    ASSERT_EQ(
        XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_ICON", False), 0, 1 << 20,
                           False, XA_CARDINAL, &type, &format, &count, &remaining, &data),
        Success);
    ASSERT_NE(data, nullptr) << "no _NET_WM_ICON";
    const std::vector<unsigned long> items(reinterpret_cast<unsigned long*>(data),
                                           reinterpret_cast<unsigned long*>(data) + count);
    XFree(data);
    EXPECT_EQ(type, XA_CARDINAL);
    EXPECT_EQ(format, 32);
    EXPECT_EQ(remaining, 0u);

    std::vector<unsigned long> sizes;
    for (size_t at = 0; at + 2 <= items.size();) {
        const unsigned long width = items[at];
        const unsigned long height = items[at + 1];
        ASSERT_EQ(width, height) << "at item " << at;
        ASSERT_LE(at + 2 + width * height, items.size()) << "the " << width << " icon is cut short";
        SCOPED_TRACE(std::to_string(width) + " pixels");
        sizes.push_back(width);
        const std::string file = std::string(GLINTOR_SOURCE_DIR) + "/icons/hicolor/" +
                                 std::to_string(width) + "x" + std::to_string(height) +
                                 "/apps/glintor.png";
        std::string error;
        const std::optional<Image> expected = ReadPng(file, error);
        ASSERT_TRUE(expected) << error;
        size_t differing = 0;
        for (size_t i = 0; i < width * height; ++i) {
            // Xlib widens each 32-bit item with its sign.
            const unsigned long pixel = items[at + 2 + i] & 0xffffffffu;
            if (pixel != (0xff000000ul | expected->pixels[i])) ++differing;
        }
        EXPECT_EQ(differing, 0u) << "pixels differ from " << file << " (or are not opaque)";
        at += 2 + width * height;
    }
    EXPECT_EQ(sizes, (std::vector<unsigned long>{16, 32, 48, 64}));
    glintor.Signal(SIGTERM);
    EXPECT_TRUE(ExitedWith(glintor.WaitForExit(EndTimeout), 0)) << glintor.Errors();
}

// Under taskset with one processor glintor traces on one thread: it runs its
// main thread, its render thread and at most one worker, not one a
// processor of the machine.
TEST_F(GlintorOnADesktop, AllThreadsAreThoseOfItsProcessors) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    size_t cpu = 0;
    while (cpu < CPU_SETSIZE && !CPU_ISSET(cpu, &allowed)) ++cpu;
    ASSERT_LT(cpu, CPU_SETSIZE);
    StartServer(320, 240);
    if (IsSkipped()) return;
    ChildProcess glintor(
        {"taskset", "-c", std::to_string(cpu), Glintor, "-root", "--spheres", "300"},
        Environment());
    ASSERT_TRUE(
        WaitUntil([&] { return HasDrawnFirstRow(display, DefaultRootWindow(display)); }, 20s))
        << "nothing drawn: " << glintor.Errors();
    size_t most = 0;
    for (int look = 0; look < 20; ++look) {
        const std::string tasks = "/proc/" + std::to_string(glintor.pid) + "/task";
        std::error_code error;
        const auto threads =
            static_cast<size_t>(std::distance(std::filesystem::directory_iterator(tasks, error),
                                              std::filesystem::directory_iterator()));
        most = std::max(most, threads);
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_GE(most, 2u);
    EXPECT_LE(most, 3u);
    glintor.Signal(SIGTERM);
    EXPECT_TRUE(ExitedWith(glintor.WaitForExit(EndTimeout), 0)) << glintor.Errors();
}

}  // namespace
