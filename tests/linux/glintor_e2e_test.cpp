// SPDX-License-Identifier: MIT
// glintor as a whole under an Xvfb server of each test's own: what it draws
// (the same pixels as glintor-render, top row first), where it draws (its own
// window, a given window, the root window, xscreensaver's window) and how it
// ends (close button, keys, signals, its window destroyed).
#include <gtest/gtest.h>
// After GoogleTest: Xlib's macros (None, Bool) clash with its names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "glintor_on_x.h"
#include "x_test_support.h"

namespace {

// The window's title as a window manager reads it: _NET_WM_NAME, and WM_NAME
// after a slash when the two differ.
std::string TitleOf(Display* display, Window window) {
    std::string title;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 1024,
                           False, XInternAtom(display, "UTF8_STRING", False), &type, &format,
                           &count, &remaining, &data) == Success &&
        data != nullptr) {
        title.assign(reinterpret_cast<const char*>(data), count);
    }
    if (data != nullptr) XFree(data);
    char* name = nullptr;
    if (XFetchName(display, window, &name) != 0 && name != nullptr) {
        if (title != name) title += std::string(" / ") + name;
        XFree(name);
    }
    return title;
}

TEST_F(GlintorOnX, OwnWindowFillsFromTheTopWithTheRenderedFrame) {
    StartServer(800, 600);
    if (IsSkipped()) return;
    const Image reference = Reference(7, 40, 640, 480);
    ASSERT_FALSE(reference.pixels.empty());
    ChildProcess glintor({Glintor, "--seed", "7", "--spheres", "40"}, Environment());
    const Window window = WaitForOwnWindow(glintor);
    ASSERT_NE(window, 0u) << "glintor opened no window: " << glintor.Errors();

    const int partialLooks = WatchFrameFill(display, window, reference, true, glintor);
    std::printf("caught the frame half drawn %d times\n", partialLooks);
    ExpectBanner(display, window);
    // What glintor-render needs to draw the picture again.
    EXPECT_EQ(TitleOf(display, window), "Glintor: seed 7, 40 spheres");

    glintor.Signal(SIGTERM);
    const auto status = glintor.WaitForExit(EndTimeout);
    EXPECT_TRUE(ExitedWith(status, 0)) << Describe(status) << "\n" << glintor.Errors();
}

TEST_F(GlintorOnX, EachSceneComesFromTheTimeAndTakesTheWindowsSize) {
    StartServer(800, 600);
    if (IsSkipped()) return;
    ChildProcess glintor({Glintor, "--spheres", "15"}, Environment());
    const Window window = WaitForOwnWindow(glintor);
    ASSERT_NE(window, 0u) << "glintor opened no window: " << glintor.Errors();
    XResizeWindow(display, window, 300, 200);
    XSync(display, False);
    // The first scene at the new size starts after the resize, in this
    // second or a later one (the one before covers the turn of a second).
    const std::time_t resized = std::time(nullptr) - 1;

    std::map<std::time_t, Image> candidates;
    std::time_t shownSeed = 0;
    const bool found = WaitUntil(
        [&] {
            const std::optional<Image> shown = Capture(display, window);
            if (!shown || shown->width != 300 || shown->height != 200) return false;
            for (std::time_t seed = resized; seed <= std::time(nullptr); ++seed) {
                if (candidates.count(seed) == 0) {
                    candidates[seed] = Reference(static_cast<uint32_t>(seed), 15, 300, 200);
                }
                if (CompareWithReference(*shown, candidates[seed]).complete) {
                    shownSeed = seed;
                    return true;
                }
            }
            return false;
        },
        15s);
    EXPECT_TRUE(found) << "no whole 300x200 frame of a scene seeded with the time since the "
                          "resize was shown";
    // The title follows the scenes: it names the one shown or a later one.
    const std::string title = TitleOf(display, window);
    unsigned long long titleSeed = 0;
    ASSERT_EQ(std::sscanf(title.c_str(), "Glintor: seed %llu, 15 spheres", &titleSeed), 1) << title;
    EXPECT_GE(titleSeed, static_cast<unsigned long long>(shownSeed)) << title;
    EXPECT_LE(titleSeed, static_cast<unsigned long long>(std::time(nullptr))) << title;
    std::printf("showed the scene of second %lld, %lld s after the resize\n",
                static_cast<long long>(shownSeed), static_cast<long long>(shownSeed - resized));
}

TEST_F(GlintorOnX, OnASixteenBitScreenItDrawsThroughAnOpaqueThirtyTwoBitVisual) {
    StartServer(800, 600, 16);
    if (IsSkipped()) return;
    const Image reference = Reference(7, 10, 640, 480);
    ASSERT_FALSE(reference.pixels.empty());
    ChildProcess glintor({Glintor, "--seed", "7", "--spheres", "10"}, Environment());
    const Window window = WaitForOwnWindow(glintor);
    if (window == 0 && ExitedWith(glintor.WaitForExit(1s), 1)) {
        GTEST_SKIP() << "this Xvfb offers no 32-bit visual: " << glintor.Errors();
    }
    ASSERT_NE(window, 0u) << "glintor opened no window: " << glintor.Errors();
    XWindowAttributes attributes;
    ASSERT_NE(XGetWindowAttributes(display, window, &attributes), 0);
    EXPECT_EQ(attributes.depth, 32);
    WatchFrameFill(display, window, reference, true, glintor);
    const std::optional<Image> shown = Capture(display, window, true);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->pixels[0] >> 24, 0xffu) << "the alpha byte is not opaque";
}

TEST_F(GlintorOnX, FullScreenCoversTheScreenAndEndsOnQ) {
    StartServer(320, 240);
    if (IsSkipped()) return;
    const Image reference = Reference(3, 12, 320, 240);
    ASSERT_FALSE(reference.pixels.empty());
    ChildProcess glintor({Glintor, "--fullscreen", "--seed", "3", "--spheres", "12"},
                         Environment());
    const Window window = WaitForOwnWindow(glintor);
    ASSERT_NE(window, 0u) << "glintor opened no window: " << glintor.Errors();
    XWindowAttributes attributes;
    ASSERT_NE(XGetWindowAttributes(display, window, &attributes), 0);
    EXPECT_EQ(attributes.width, 320);
    EXPECT_EQ(attributes.height, 240);
    // No window manager runs here, so the window places itself.
    EXPECT_TRUE(attributes.override_redirect);
    WatchFrameFill(display, window, reference, true, glintor);

    // Typed on the keyboard, not sent to the window: glintor must have
    // taken the focus itself.
    ChildProcess typing({"xdotool", "key", "q"}, Environment());
    const auto typed = typing.WaitForExit(EndTimeout);
    if (!ExitedWith(typed, 0)) GTEST_SKIP() << "xdotool could not type: " << typing.Errors();
    const auto status = glintor.WaitForExit(EndTimeout);
    EXPECT_TRUE(ExitedWith(status, 0)) << Describe(status) << "\n" << glintor.Errors();
}

// Under a window manager (openbox, which implements the full-screen state):
// glintor's window is framed and placed by it.
class GlintorUnderAWindowManager : public GlintorOnX {
  protected:
    void StartWindowManager() {
        if (access("/usr/bin/openbox", X_OK) != 0) GTEST_SKIP() << "openbox is not installed";
        auto environment = Environment();
        environment["HOME"] = home_.path;
        environment["XDG_CONFIG_HOME"] = home_.path;
        environment["XDG_CACHE_HOME"] = home_.path;
        manager_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{"openbox", "--sm-disable"}, environment);
        const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
        const bool running = WaitUntil(
            [&] {
                Atom type = 0;
                int format = 0;
                unsigned long items = 0;
                unsigned long remaining = 0;
                unsigned char* data = nullptr;
                XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False,
                                   AnyPropertyType, &type, &format, &items, &remaining, &data);
                if (data != nullptr) XFree(data);
                return items == 1;
            },
            10s);
        if (!running) GTEST_SKIP() << "openbox did not start: " << manager_->Errors();
    }

    TemporaryDirectory home_;
    std::unique_ptr<ChildProcess> manager_;
};

TEST_F(GlintorUnderAWindowManager, FullScreenTakesTheScreenFromTheFirstFrame) {
    StartServer(400, 300);
    if (IsSkipped()) return;
    StartWindowManager();
    if (IsSkipped()) return;
    const Image reference = Reference(3, 12, 400, 300);
    ASSERT_FALSE(reference.pixels.empty());
    ChildProcess glintor({Glintor, "--fullscreen", "--seed", "3", "--spheres", "12"},
                         Environment());
    const Window window = WaitForOwnWindow(glintor);
    ASSERT_NE(window, 0u) << "glintor opened no window: " << glintor.Errors();
    WatchFrameFill(display, window, reference, true, glintor);
    XWindowAttributes attributes;
    ASSERT_NE(XGetWindowAttributes(display, window, &attributes), 0);
    EXPECT_FALSE(attributes.override_redirect) << "the window manager should place it";
    glintor.Signal(SIGTERM);
    const auto status = glintor.WaitForExit(EndTimeout);
    EXPECT_TRUE(ExitedWith(status, 0)) << Describe(status) << "\n" << glintor.Errors();
}

TEST_F(GlintorUnderAWindowManager, FramedWindowDownTheScreenShowsNoBanner) {
    StartServer(800, 600);
    if (IsSkipped()) return;
    StartWindowManager();
    if (IsSkipped()) return;
    const Image reference = Reference(7, 20, 640, 480);
    ASSERT_FALSE(reference.pixels.empty());
    ChildProcess glintor({Glintor, "--seed", "7", "--spheres", "20"}, Environment());
    const Window window = WaitForOwnWindow(glintor);
    ASSERT_NE(window, 0u) << "glintor opened no window: " << glintor.Errors();
    WatchFrameFill(display, window, reference, true, glintor);

    int x = 0;
    int y = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    ASSERT_GE(y, 18) << "the window manager put the window at the top of the screen";
    // The banner's point lies at or below the window's bottom edge, as on
    // Windows for a window this far down: every pixel is the scene's.
    const std::optional<Image> shown = Capture(display, window);
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->pixels == reference.pixels) << "something other than the scene is shown";
}

TEST_F(GlintorOnX, RootDrawsOnTheScreen) {
    StartServer(320, 240);
    if (IsSkipped()) return;
    const Image reference = Reference(5, 9, 320, 240);
    ASSERT_FALSE(reference.pixels.empty());
    ChildProcess glintor({Glintor, "-root", "--seed", "5", "--spheres", "9"}, Environment());
    WatchFrameFill(display, DefaultRootWindow(display), reference, false, glintor);
    glintor.Signal(SIGTERM);
    const auto status = glintor.WaitForExit(EndTimeout);
    EXPECT_TRUE(ExitedWith(status, 0)) << Describe(status) << "\n" << glintor.Errors();
}

// A programs: line with the options xscreensaver users give every hack, and
// the display named by -display rather than $DISPLAY.
TEST_F(GlintorOnX, HackOptionsAreAcceptedAndDisplayIsHonoured) {
    StartServer(320, 240);
    if (IsSkipped()) return;
    const Image reference = Reference(6, 9, 320, 240);
    ASSERT_FALSE(reference.pixels.empty());
    auto environment = Environment();
    environment["DISPLAY"] = std::nullopt;
    ChildProcess glintor({Glintor, "-root", "-fps", "-delay", "20000", "--visual", "default",
                          "-install", "--mono", "--threads", "1", "--hold", "3", "--seed", "6",
                          "--spheres", "9", "-display", server_->name},
                         environment);
    WatchFrameFill(display, DefaultRootWindow(display), reference, false, glintor);
    glintor.Signal(SIGTERM);
    const auto status = glintor.WaitForExit(EndTimeout);
    EXPECT_TRUE(ExitedWith(status, 0)) << Describe(status) << "\n" << glintor.Errors();
}

// Each way a hack is handed its window.
struct HandOver {
    const char* name;
    std::vector<std::string> arguments;  // "{id}" stands for the window id in hex
    bool decimal;
    bool throughEnvironment;
};

class GlintorAsHack : public GlintorOnX, public testing::WithParamInterface<HandOver> {};

TEST_P(GlintorAsHack, DrawsIntoTheWindowItIsGivenAndNothingElse) {
    StartServer(640, 480);
    if (IsSkipped()) return;
    const Image reference = Reference(11, 20, 320, 200);
    ASSERT_FALSE(reference.pixels.empty());
    const Window window = CreateTestWindow(display, 0, 0, 320, 200);
    const std::string id = GetParam().decimal ? std::to_string(window) : Hex(window);
    std::vector<std::string> arguments{Glintor, "--seed", "11", "--spheres", "20"};
    for (std::string argument : GetParam().arguments) {
        const size_t at = argument.find("{id}");
        if (at != std::string::npos) argument.replace(at, 4, id);
        arguments.push_back(argument);
    }
    auto environment = Environment();
    if (GetParam().throughEnvironment) environment["XSCREENSAVER_WINDOW"] = id;

    ChildProcess glintor(arguments, environment);
    WatchFrameFill(display, window, reference, true, glintor);
    EXPECT_EQ(FindWindowOfProcess(display, glintor.pid), 0u) << "glintor opened a window";

    glintor.Signal(SIGTERM);
    const auto status = glintor.WaitForExit(EndTimeout);
    EXPECT_TRUE(ExitedWith(status, 0)) << Describe(status) << "\n" << glintor.Errors();
}

INSTANTIATE_TEST_SUITE_P(
    HandOvers, GlintorAsHack,
    testing::Values(HandOver{"WindowIdInHex", {"-window-id", "{id}"}, false, false},
                    HandOver{"WindowIdInDecimal", {"--window-id={id}"}, true, false},
                    HandOver{"ScreensaverWindow", {}, false, true},
                    HandOver{"ScreensaverWindowWithRoot", {"-root"}, false, true},
                    // What xscreensaver's settings run for their preview.
                    HandOver{"WindowIdWithRoot", {"--root", "--window-id", "{id}"}, false, true},
                    HandOver{
                        "WindowIdWithWindow", {"-window-id", "{id}", "-window"}, false, false}),
    [](const testing::TestParamInfo<HandOver>& info) { return info.param.name; });

TEST_F(GlintorOnX, WindowDestroyedUnderTheHackEndsItCleanly) {
    StartServer(640, 480);
    if (IsSkipped()) return;
    const Window window = CreateTestWindow(display, 0, 0, 400, 300);
    // Scenes drawn one after another: the window goes mid-frame.
    ChildProcess glintor({Glintor, "-window-id", Hex(window), "--spheres", "200"}, Environment());
    ASSERT_TRUE(WaitUntil([&] { return HasDrawnFirstRow(display, window); }, 20s))
        << "nothing drawn: " << glintor.Errors();
    XDestroyWindow(display, window);
    XSync(display, False);
    const auto status = glintor.WaitForExit(EndTimeout);
    EXPECT_TRUE(ExitedWith(status, 0)) << Describe(status) << "\n" << glintor.Errors();
    EXPECT_EQ(glintor.Errors(), "");
}

// Each way of ending glintor's own window.
enum class Ending { CloseButton, KeyQ, KeyEscape, Terminate, Interrupt };

struct EndingCase {
    const char* name;
    Ending ending;
};

class GlintorEnding : public GlintorOnX, public testing::WithParamInterface<EndingCase> {
  protected:
    void SendKey(Window window, KeySym symbol) {
        XEvent event{};
        event.xkey.type = KeyPress;
        event.xkey.display = display;
        event.xkey.window = window;
        event.xkey.root = DefaultRootWindow(display);
        event.xkey.keycode = XKeysymToKeycode(display, symbol);
        event.xkey.same_screen = True;
        XSendEvent(display, window, True, KeyPressMask, &event);
        XFlush(display);
    }

    // What a window manager sends when its close button is pressed.
    void SendClose(Window window) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] =
            static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, window, False, NoEventMask, &event);
        XFlush(display);
    }
};

TEST_P(GlintorEnding, EndsWithinSecondsWithExitCodeZero) {
    StartServer(800, 600);
    if (IsSkipped()) return;
    // Scenes from the clock, so it is mid-frame or between frames.
    ChildProcess glintor({Glintor, "--spheres", "200"}, Environment());
    const Window window = WaitForOwnWindow(glintor);
    ASSERT_NE(window, 0u) << "glintor opened no window: " << glintor.Errors();
    ASSERT_TRUE(WaitUntil([&] { return HasDrawnFirstRow(display, window); }, 20s))
        << "nothing drawn: " << glintor.Errors();

    switch (GetParam().ending) {
        case Ending::CloseButton:
            SendClose(window);
            break;
        case Ending::KeyQ:
            SendKey(window, XK_q);
            break;
        case Ending::KeyEscape:
            SendKey(window, XK_Escape);
            break;
        case Ending::Terminate:
            glintor.Signal(SIGTERM);
            break;
        case Ending::Interrupt:
            glintor.Signal(SIGINT);
            break;
    }
    const auto status = glintor.WaitForExit(EndTimeout);
    EXPECT_TRUE(ExitedWith(status, 0)) << Describe(status) << "\n" << glintor.Errors();
    EXPECT_EQ(glintor.Errors(), "");
    EXPECT_EQ(FindWindowOfProcess(display, glintor.pid), 0u) << "its window is still there";
}

INSTANTIATE_TEST_SUITE_P(Endings, GlintorEnding,
                         testing::Values(EndingCase{"CloseButton", Ending::CloseButton},
                                         EndingCase{"KeyQ", Ending::KeyQ},
                                         EndingCase{"KeyEscape", Ending::KeyEscape},
                                         EndingCase{"Sigterm", Ending::Terminate},
                                         EndingCase{"Sigint", Ending::Interrupt}),
                         [](const testing::TestParamInfo<EndingCase>& info) {
                             return info.param.name;
                         });

// Runs of glintor that end at once, with a message.
struct RefusalCase {
    const char* name;
    std::vector<std::string> arguments;
    int serverDepth;                         // 0: no server
    std::optional<std::string> displayName;  // used when there is no server
    int exitCode;
    std::string message;  // the start of standard error's first line
};

class GlintorRefusal : public GlintorOnX, public testing::WithParamInterface<RefusalCase> {};

TEST_P(GlintorRefusal, EndsAtOnceWithAClearMessage) {
    const RefusalCase& refusal = GetParam();
    std::map<std::string, std::optional<std::string>> environment{
        {"DISPLAY", refusal.displayName}, {"XSCREENSAVER_WINDOW", std::nullopt}};
    if (refusal.serverDepth != 0) {
        StartServer(320, 240, refusal.serverDepth);
        if (IsSkipped()) return;
        environment = Environment();
    }
    std::vector<std::string> arguments{Glintor};
    arguments.insert(arguments.end(), refusal.arguments.begin(), refusal.arguments.end());
    ChildProcess glintor(arguments, environment);
    const auto status = glintor.WaitForExit(10s);
    EXPECT_TRUE(ExitedWith(status, refusal.exitCode)) << Describe(status);
    const std::string errors = glintor.Errors();
    EXPECT_EQ(errors.substr(0, refusal.message.size()), refusal.message) << errors;
    if (refusal.exitCode == 2) {
        EXPECT_NE(errors.find("usage: glintor"), std::string::npos);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Refusals, GlintorRefusal,
    testing::Values(
        RefusalCase{"UnknownOption", {"--frobnicate"}, 0, ":0", 2,
                    "glintor: unknown option '--frobnicate'\n"},
        RefusalCase{"TooManySpheres", {"--spheres", "1000001"}, 0, ":0", 2,
                    "glintor: --spheres needs a whole number from 0 to 1000000"},
        RefusalCase{"NoDisplayVariable", {}, 0, std::nullopt, 1,
                    "glintor: no X display: DISPLAY is not set\n"},
        RefusalCase{"UnreachableDisplay", {}, 0, ":59999", 1,
                    "glintor: cannot open the X display ':59999'\n"},
        RefusalCase{"NoSuchWindow", {"-window-id", "0x7ffffff"}, 24, std::nullopt, 1,
                    "glintor: there is no window 0x7ffffff on this display\n"},
        RefusalCase{"SixteenBitRootWindow", {"-root"}, 16, std::nullopt, 1,
                    "glintor: the window's visual (depth 16, TrueColor) is not one glintor "
                    "can draw on"}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });
// clang-format on

TEST(GlintorCommandLine, HelpPrintsTheUsageAndSucceeds) {
    ChildProcess glintor({Glintor, "--help"}, {{"DISPLAY", std::nullopt}});
    const auto status = glintor.WaitForExit(10s);
    EXPECT_TRUE(ExitedWith(status, 0)) << Describe(status);
    EXPECT_EQ(glintor.Output().rfind("usage: glintor", 0), 0u) << glintor.Output();
}

TEST(GlintorCommandLine, VersionPrintsTheProjectsVersion) {
    ChildProcess glintor({Glintor, "--version"}, {{"DISPLAY", std::nullopt}});
    const auto status = glintor.WaitForExit(10s);
    EXPECT_TRUE(ExitedWith(status, 0)) << Describe(status);
    EXPECT_EQ(glintor.Output(), "glintor " GLINTOR_VERSION "\n");
}

// Whether a process runs the program at `path` (as its first argument).
bool ProgramRuns(const std::string& path) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream file(entry.path() / "cmdline", std::ios::binary);
        std::string first;
        if (std::getline(file, first, '\0') && first == path) return true;
    }
    return false;
}

// The user xscreensaver runs as: it runs no display modes for root.
std::optional<std::string> HackUser(std::string& why) {
    if (geteuid() != 0) return std::string();  // ourselves
    if (getpwnam("nobody") == nullptr) {
        why = "running as root and there is no user 'nobody' to run xscreensaver as";
        return std::nullopt;
    }
    if (access("/usr/sbin/runuser", X_OK) != 0 && access("/sbin/runuser", X_OK) != 0) {
        why = "running as root and runuser is missing";
        return std::nullopt;
    }
    return std::string("nobody");
}

// `command` as `user`; runuser sets HOME (and more) for the user, so the
// variables the daemon needs are set again after it.
std::vector<std::string> AsUser(const std::string& user, const std::string& home,
                                const std::string& display, std::vector<std::string> command) {
    if (user.empty()) return command;
    command.insert(command.begin(),
                   {"runuser", "-u", user, "--", "env", "HOME=" + home, "DISPLAY=" + display});
    return command;
}

TEST_F(GlintorOnX, XscreensaverRunsItAsAHack) {
    std::string why;
    const std::optional<std::string> user = HackUser(why);
    if (!user) GTEST_SKIP() << why;
    if (access("/usr/bin/xscreensaver", X_OK) != 0) GTEST_SKIP() << "xscreensaver is not installed";
    StartServer(320, 240);
    if (IsSkipped()) return;
    const Image reference = Reference(13, 10, 320, 240);
    ASSERT_FALSE(reference.pixels.empty());

    // A copy of the hack and a home that the other user can read; the build
    // tree may not be.
    TemporaryDirectory directory;
    namespace fs = std::filesystem;
    fs::permissions(directory.path, fs::perms::owner_all | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read |
                                        fs::perms::others_exec);
    const std::string hack = directory.path + "/glintor";
    fs::copy_file(Glintor, hack);
    fs::permissions(hack, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    const std::string home = directory.path + "/home";
    fs::create_directory(home);
    {
        std::ofstream settings(home + "/.xscreensaver");
        settings << "timeout: 0:30:00\nmode: one\nselected: 0\nlock: False\nsplash: False\n"
                    "fade: False\nunfade: False\n"
                 << "programs: " << hack << " --seed 13 --spheres 10 \\n\n";
    }
    if (!user->empty()) {
        const passwd* account = getpwnam(user->c_str());
        ASSERT_EQ(chown(home.c_str(), account->pw_uid, account->pw_gid), 0);
        ASSERT_EQ(chown((home + "/.xscreensaver").c_str(), account->pw_uid, account->pw_gid), 0);
    }
    auto environment = Environment();
    environment["HOME"] = home;
    auto asUser = [&](std::vector<std::string> command) {
        return AsUser(*user, home, server_->name, std::move(command));
    };

    ChildProcess daemon(asUser({"xscreensaver", "-no-splash"}), environment);
    // The daemon takes commands once it has started up.
    bool activated = false;
    std::string refusals;
    WaitUntil(
        [&] {
            ChildProcess command(asUser({"xscreensaver-command", "-activate"}), environment);
            activated = ExitedWith(command.WaitForExit(10s), 0);
            if (!activated) refusals = command.Errors();
            return activated;
        },
        20s);
    ASSERT_TRUE(activated) << "xscreensaver did not take -activate: " << refusals << "\n"
                           << daemon.Errors();

    // xscreensaver's window covers the screen, at its top-left corner, so the
    // screen shows what the hack drew, banner included.
    WatchFrameFill(display, DefaultRootWindow(display), reference, false, daemon);

    // Leaving, xscreensaver signals its hack, which must end.
    ChildProcess exitCommand(asUser({"xscreensaver-command", "-exit"}), environment);
    exitCommand.WaitForExit(10s);
    daemon.WaitForExit(10s);
    EXPECT_TRUE(WaitUntil([&] { return !ProgramRuns(hack); }, 10s))
        << "the hack outlived xscreensaver";
}

}  // namespace
