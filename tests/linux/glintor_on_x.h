// SPDX-License-Identifier: MIT
// What glintor's end-to-end test files share: the program under test, how
// long it may take, and a fixture that starts an Xvfb server of the test's
// own and renders reference frames with glintor-render.
#pragma once

#include <gtest/gtest.h>
// After GoogleTest: Xlib's macros (None, Bool) clash with its names.
#include <X11/Xlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "x_test_support.h"

inline const std::string Glintor = GLINTOR_PATH;
inline constexpr auto FrameTimeout = 30s;
inline constexpr auto EndTimeout = 5s;

inline std::string Hex(Window window) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx", window);
    return text;
}

inline std::string Describe(const std::optional<int>& status) {
    if (!status) return "still running";
    if (WIFEXITED(*status)) return "exit code " + std::to_string(WEXITSTATUS(*status));
    if (WIFSIGNALED(*status)) return "killed by signal " + std::to_string(WTERMSIG(*status));
    return "status " + std::to_string(*status);
}

inline bool ExitedWith(const std::optional<int>& status, int code) {
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == code;
}

// Watches `window` until it shows the whole reference frame, checking on
// every look that the rows drawn so far are a prefix of it and that nothing
// below them has been touched. Returns the number of looks that caught the
// frame half drawn.
inline int WatchFrameFill(Display* display, Window window, const Image& reference, bool blankBelow,
                          ChildProcess& drawer) {
    int partialLooks = 0;
    Progress last;
    bool ended = false;
    const bool filled = WaitUntil(
        [&] {
            ended = !drawer.Running();
            if (ended) return true;
            const std::optional<Image> shown = Capture(display, window);
            if (!shown) return false;
            last = CompareWithReference(*shown, reference);
            if (blankBelow) {
                EXPECT_TRUE(last.restUntouched)
                    << "rows below the first " << last.matchingRows
                    << " matching rows were drawn out of order: " << last.firstDifference;
            }
            if (last.matchingRows > 0 && !last.complete) ++partialLooks;
            return last.complete;
        },
        FrameTimeout);
    EXPECT_FALSE(ended) << "it ended before the frame was drawn: " << drawer.Errors();
    EXPECT_TRUE(filled) << "after " << FrameTimeout.count() << " s only " << last.matchingRows
                        << " rows match; first difference " << last.firstDifference;
    return partialLooks;
}

// The banner's corner (from 18 rows above the bottom, 5 columns in) holds
// black text on white.
inline void ExpectBanner(Display* display, Window window) {
    const std::optional<Image> shown = Capture(display, window);
    ASSERT_TRUE(shown);
    int white = 0;
    int black = 0;
    for (int y = shown->height - 18; y < shown->height - 18 + 8; ++y) {
        for (int x = 5; x < 60; ++x) {
            white += shown->At(x, y) == 0xffffff ? 1 : 0;
            black += shown->At(x, y) == 0x000000 ? 1 : 0;
        }
    }
    EXPECT_GT(white, 0) << "no white banner background";
    EXPECT_GT(black, 0) << "no black banner text";
}

// The first row of `window` holds something other than black.
inline bool HasDrawnFirstRow(Display* display, Window window) {
    const std::optional<Image> shown = Capture(display, window);
    if (!shown) return false;
    for (int x = 0; x < shown->width; ++x) {
        if (shown->At(x, 0) != 0) return true;
    }
    return false;
}

class GlintorOnX : public testing::Test {
  protected:
    void StartServer(int width, int height, int depth = 24) {
        server_ = std::make_unique<XvfbServer>(width, height, depth);
        if (!server_->error.empty()) GTEST_SKIP() << "no Xvfb: " << server_->error;
        display = server_->display;
    }

    std::map<std::string, std::optional<std::string>> Environment() const {
        return {{"DISPLAY", server_->name}, {"XSCREENSAVER_WINDOW", std::nullopt}};
    }

    Image Reference(uint32_t seed, uint32_t spheres, int width, int height) {
        std::string error;
        std::optional<Image> frame = ReferenceFrame(seed, spheres, width, height, error);
        if (!frame) {
            ADD_FAILURE() << error;
            return {};
        }
        return *frame;
    }

    Window WaitForOwnWindow(const ChildProcess& glintor) {
        Window window = 0;
        WaitUntil(
            [&] {
                window = FindWindowOfProcess(display, glintor.pid);
                return window != 0;
            },
            10s);
        return window;
    }

    std::unique_ptr<XvfbServer> server_;
    Display* display = nullptr;
};
