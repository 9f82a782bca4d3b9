// SPDX-License-Identifier: MIT
// The saver's frames on desks of monitors: where each frame goes in the
// window, in which order, and with which seed.
#include "saver/monitor_layout.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

std::ostream& operator<<(std::ostream& out, const FrameView& v) {
    return out << "{" << v.area.left << "," << v.area.top << "-" << v.area.right << ","
               << v.area.bottom << " seed+" << v.seedOffset << (v.wholeWindow ? " whole" : "")
               << "}";
}

namespace {

// The seed offset of a monitor whose top-left corner is (left, top) from the
// primary's, as the README tells users to work it out.
uint32_t Offset(int64_t left, int64_t top) {
    return static_cast<uint32_t>((65536 * left + top) & 0xFFFFFFFF);
}

FrameView At(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t seedOffset) {
    return {{left, top, right, bottom}, seedOffset, false};
}

FrameView Whole(int32_t width, int32_t height) { return {{0, 0, width, height}, 0, true}; }

struct Arrangement {
    const char* name;
    std::vector<Monitor> monitors;
    WindowRect window;
    std::vector<FrameView> each;
};

TEST(MonitorLayoutTest, EachMonitorGetsAFrameOfItsOwn) {
    const Arrangement arrangements[] = {
        {"one monitor",
         {{{0, 0, 1920, 1080}, true}},
         {0, 0, 1920, 1080},
         {At(0, 0, 1920, 1080, 0)}},
        {"side by side",
         {{{0, 0, 1920, 1080}, true}, {{1920, 0, 3840, 1080}, false}},
         {0, 0, 3840, 1080},
         {At(0, 0, 1920, 1080, 0), At(1920, 0, 3840, 1080, Offset(1920, 0))}},
        {"stacked",
         {{{0, 1080, 1920, 2160}, false}, {{0, 0, 1920, 1080}, true}},
         {0, 0, 1920, 2160},
         {At(0, 0, 1920, 1080, 0), At(0, 1080, 1920, 2160, Offset(0, 1080))}},
        {"the two heads of the tests under Wine",
         {{{0, 0, 800, 600}, true}, {{800, 0, 1440, 480}, false}},
         {0, 0, 1440, 600},
         {At(0, 0, 800, 600, 0), At(800, 0, 1440, 480, 52428800)}},
        // 3840 x 2160 at 200 % beside 1920 x 1080 at 100 %: physical pixels.
        {"different sizes and DPI",
         {{{0, 0, 3840, 2160}, true}, {{3840, 600, 5760, 1680}, false}},
         {0, 0, 5760, 2160},
         {At(0, 0, 3840, 2160, 0), At(3840, 600, 5760, 1680, Offset(3840, 600))}},
        {"primary not leftmost, negative coordinates",
         {{{-1920, 0, 0, 1080}, false}, {{0, 0, 2560, 1440}, true}},
         {-1920, 0, 2560, 1440},
         {At(1920, 0, 4480, 1440, 0), At(0, 0, 1920, 1080, Offset(-1920, 0))}},
        {"a monitor above the primary",
         {{{0, 0, 1920, 1080}, true}, {{-320, -1200, 1600, 0}, false}},
         {-320, -1200, 1920, 1080},
         {At(320, 1200, 2240, 2280, 0), At(0, 0, 1920, 1200, Offset(-320, -1200))}},
        {"three, listed out of order: drawn by rows from the top, then from the left",
         {{{1920, 0, 3840, 1080}, false},
          {{0, 1080, 1920, 2160}, true},
          {{-1920, 0, 0, 1080}, false},
          {{0, 0, 1920, 1080}, false}},
         {-1920, 0, 3840, 2160},
         {At(1920, 1080, 3840, 2160, 0), At(0, 0, 1920, 1080, Offset(-1920, -1080)),
          At(1920, 0, 3840, 1080, Offset(0, -1080)), At(3840, 0, 5760, 1080, Offset(1920, -1080))}},
        {"a grid of four",
         {{{1920, 1080, 3840, 2160}, false},
          {{0, 1080, 1920, 2160}, false},
          {{1920, 0, 3840, 1080}, false},
          {{0, 0, 1920, 1080}, true}},
         {0, 0, 3840, 2160},
         {At(0, 0, 1920, 1080, 0), At(1920, 0, 3840, 1080, Offset(1920, 0)),
          At(0, 1080, 1920, 2160, Offset(0, 1080)),
          At(1920, 1080, 3840, 2160, Offset(1920, 1080))}},
        {"a mirrored display repeats a rectangle",
         {{{0, 0, 1280, 1024}, true},
          {{1280, 0, 2560, 1024}, false},
          {{1280, 0, 2560, 1024}, false},
          {{0, 0, 1280, 1024}, false}},
         {0, 0, 2560, 1024},
         {At(0, 0, 1280, 1024, 0), At(1280, 0, 2560, 1024, Offset(1280, 0))}},
        {"no monitor flagged primary: the one at the origin",
         {{{1024, 0, 2048, 768}, false}, {{0, 0, 1024, 768}, false}},
         {0, 0, 2048, 768},
         {At(0, 0, 1024, 768, 0), At(1024, 0, 2048, 768, Offset(1024, 0))}},
        {"a window smaller than the desk: the part within, nothing beyond",
         {{{0, 0, 1920, 1080}, true},
          {{1920, 0, 3840, 1080}, false},
          {{5000, 0, 6000, 800}, false}},
         {0, 0, 2400, 1080},
         {At(0, 0, 1920, 1080, 0), At(1920, 0, 2400, 1080, Offset(1920, 0))}},
        {"no monitors known: the whole window", {}, {0, 0, 800, 600}, {Whole(800, 600)}},
        {"no monitor within the window: the whole window",
         {{{3000, 0, 4000, 800}, true}},
         {0, 0, 640, 480},
         {Whole(640, 480)}},
    };
    for (const Arrangement& a : arrangements) {
        SCOPED_TRACE(a.name);
        EXPECT_EQ(LayOutFrames(a.monitors, a.window, MonitorFrames::Each), a.each);

        // The other two modes on the same desk.
        const WindowRect& w = a.window;
        const std::vector<FrameView> whole{Whole(w.right - w.left, w.bottom - w.top)};
        EXPECT_EQ(LayOutFrames(a.monitors, w, MonitorFrames::Span), whole);
        const std::vector<FrameView> primaryOnly{a.each.front()};
        EXPECT_EQ(LayOutFrames(a.monitors, w, MonitorFrames::Primary), primaryOnly);
    }
}

TEST(MonitorLayoutTest, WindowWithoutAreaGetsOneEmptyFrame) {
    const std::vector<Monitor> monitors{{{0, 0, 1920, 1080}, true}};
    const struct {
        WindowRect window;
        FrameView frame;
    } cases[] = {
        {{0, 0, 0, 0}, Whole(0, 0)},
        {{100, 50, 100, 900}, Whole(0, 850)},
        {{10, 10, -5, 3}, Whole(0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frame);
        EXPECT_EQ(LayOutFrames(monitors, c.window, MonitorFrames::Each),
                  std::vector<FrameView>{c.frame});
    }
}

// A display change refits the frames only when the layout differs.
TEST(MonitorLayoutTest, FramesAreTheSameOnlyInEveryField) {
    const FrameView frame = At(10, 20, 30, 40, 5);
    EXPECT_EQ(frame, At(10, 20, 30, 40, 5));
    for (const FrameView& other :
         {At(11, 20, 30, 40, 5), At(10, 21, 30, 40, 5), At(10, 20, 31, 40, 5),
          At(10, 20, 30, 41, 5), At(10, 20, 30, 40, 6), FrameView{{10, 20, 30, 40}, 5, true}}) {
        SCOPED_TRACE(testing::Message() << other);
        EXPECT_FALSE(frame == other);
    }
}

TEST(MonitorLayoutTest, SeedOffsetsWrapAndTellPlacesApart) {
    EXPECT_EQ(MonitorSeedOffset({800, 0, 1440, 480}, {0, 0, 800, 600}), 52428800u);
    EXPECT_EQ(MonitorSeedOffset({0, 1080, 1, 1081}, {0, 0, 1, 1}), 1080u);
    EXPECT_EQ(MonitorSeedOffset({-1, 0, 0, 1}, {0, 0, 1, 1}), 0xFFFF0000u);
    EXPECT_EQ(MonitorSeedOffset({0, -1, 1, 0}, {0, 0, 1, 1}), 0xFFFFFFFFu);
    // Relative to the primary's corner, wherever that lies.
    EXPECT_EQ(MonitorSeedOffset({100, 50, 200, 150}, {100, 50, 200, 150}), 0u);
    EXPECT_EQ(MonitorSeedOffset({2000, 0, 2001, 1}, {1000, 10, 1001, 11}), Offset(1000, -10));
    EXPECT_EQ(MonitorSeedOffset({INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN},
                                {INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX}),
              Offset(int64_t{INT32_MAX} - INT32_MIN, int64_t{INT32_MIN} - INT32_MAX));
}

}  // namespace
