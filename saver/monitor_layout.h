// SPDX-License-Identifier: MIT
// Where the full-screen saver's frames go. Its window covers every monitor
// (the virtual screen); each second it draws, one after another:
//
//   each     one frame per monitor, at that monitor's pixel size, its banner
//            at the monitor's bottom left. The primary monitor's frame is
//            the scene of the second itself, the very frame a single
//            monitor shows; every other monitor's is seeded with the second
//            plus 65536 x left + top (wrapping at 2^32), left and top being
//            the monitor's top-left corner in pixels from the primary's.
//   span     one frame over the whole window, as on a single monitor.
//   primary  the primary monitor's frame only; the others stay black.
//
// Kept free of Windows headers, so the host tests run the very layout that
// the saver uses.
#pragma once

#include <cstdint>
#include <vector>

#include "core/render/display_surface.h"
#include "saver/settings_text.h"

struct Monitor {
    // In virtual-screen pixels, as a per-monitor DPI aware process sees them.
    WindowRect rect;
    bool primary = false;
};

struct FrameView {
    // Where the frame is drawn, in the window's client coordinates.
    WindowRect area;
    // Added to the second to seed the frame's scene, wrapping.
    uint32_t seedOffset = 0;
    // The frame takes the window's own rectangle (screen coordinates) as
    // its size and banner line, as a saver of one frame always has.
    bool wholeWindow = false;
};

// The same frame: the same area, seed and kind.
bool operator==(const FrameView& a, const FrameView& b);

// The frames for `monitors` in a window whose rectangle is `window`, in
// the order they are drawn: the primary's first, then the others from the
// top row of monitors down, each row from the left. A monitor beyond the
// window gets no frame, one partly beyond it a frame of the part within; a
// monitor that repeats another's rectangle (a mirrored display) gets none.
// Without monitors, or without area, one frame over the whole window.
std::vector<FrameView> LayOutFrames(const std::vector<Monitor>& monitors, const WindowRect& window,
                                    MonitorFrames mode);

// 65536 x left + top of `monitor` relative to `primary`, modulo 2^32:
// different for every two places within 32768 pixels of the primary.
uint32_t MonitorSeedOffset(const WindowRect& monitor, const WindowRect& primary);
