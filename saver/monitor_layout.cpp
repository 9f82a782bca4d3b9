// SPDX-License-Identifier: MIT
// The frames of a desk of monitors.
#include "saver/monitor_layout.h"

#include <algorithm>

namespace {

bool SameRect(const WindowRect& a, const WindowRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

bool HasArea(const WindowRect& r) { return r.right > r.left && r.bottom > r.top; }

// The monitor flagged primary; Windows always flags one, but a list without
// one takes the monitor at the origin, where Windows puts the primary, or
// else the first.
size_t PrimaryIndex(const std::vector<Monitor>& monitors) {
    for (size_t i = 0; i < monitors.size(); ++i) {
        if (monitors[i].primary) return i;
    }
    for (size_t i = 0; i < monitors.size(); ++i) {
        if (monitors[i].rect.left == 0 && monitors[i].rect.top == 0) return i;
    }
    return 0;
}

// The part of `monitor` within `window`, in the window's client coordinates.
// 64 bits, since the difference of two 32-bit edges may not fit in 32.
WindowRect ClientArea(const WindowRect& monitor, const WindowRect& window) {
    const auto inside = [](int32_t edge, int32_t low, int32_t high, int32_t origin) {
        return static_cast<int32_t>(int64_t{std::clamp(edge, low, high)} - origin);
    };
    return {inside(monitor.left, window.left, window.right, window.left),
            inside(monitor.top, window.top, window.bottom, window.top),
            inside(monitor.right, window.left, window.right, window.left),
            inside(monitor.bottom, window.top, window.bottom, window.top)};
}

// The window's own client area; none for a rectangle whose far edges lie
// before its near ones.
std::vector<FrameView> WholeWindow(const WindowRect& window) {
    const auto extent = [](int32_t from, int32_t to) {
        return static_cast<int32_t>(std::max<int64_t>(int64_t{to} - from, 0));
    };
    const WindowRect client{0, 0, extent(window.left, window.right),
                            extent(window.top, window.bottom)};
    return {FrameView{client, 0, true}};
}

}  // namespace

bool operator==(const FrameView& a, const FrameView& b) {
    return SameRect(a.area, b.area) && a.seedOffset == b.seedOffset &&
           a.wholeWindow == b.wholeWindow;
}

uint32_t MonitorSeedOffset(const WindowRect& monitor, const WindowRect& primary) {
    const auto left = static_cast<uint32_t>(int64_t{monitor.left} - primary.left);
    const auto top = static_cast<uint32_t>(int64_t{monitor.top} - primary.top);
    return left * 65536u + top;
}

std::vector<FrameView> LayOutFrames(const std::vector<Monitor>& monitors, const WindowRect& window,
                                    MonitorFrames mode) {
    if (mode == MonitorFrames::Span || monitors.empty() || !HasArea(window)) {
        return WholeWindow(window);
    }
    const WindowRect& primary = monitors[PrimaryIndex(monitors)].rect;

    std::vector<WindowRect> order{primary};
    if (mode == MonitorFrames::Each) {
        std::vector<WindowRect> others;
        for (const Monitor& monitor : monitors) {
            const bool repeated =
                std::any_of(others.begin(), others.end(),
                            [&](const WindowRect& r) { return SameRect(r, monitor.rect); });
            if (!SameRect(monitor.rect, primary) && !repeated) others.push_back(monitor.rect);
        }
        std::sort(others.begin(), others.end(), [](const WindowRect& a, const WindowRect& b) {
            return a.top != b.top ? a.top < b.top : a.left < b.left;
        });
        order.insert(order.end(), others.begin(), others.end());
    }

    std::vector<FrameView> views;
    for (const WindowRect& monitor : order) {
        const WindowRect area = ClientArea(monitor, window);
        if (HasArea(area)) views.push_back({area, MonitorSeedOffset(monitor, primary), false});
    }
    // No monitor within the window: it still shows one frame.
    if (views.empty()) return WholeWindow(window);
    return views;
}
