// SPDX-License-Identifier: MIT
// glintor's window icon (_NET_WM_ICON), which task bars and window switchers
// show: the desktop's own icon files at the small sizes, built into the
// program (linux/embed_window_icon.cpp), so that the running window and the
// launcher show the same picture.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

struct WindowIconImage {
    uint32_t width;
    uint32_t height;
    const uint32_t* argb;  // width * height pixels 0xAARRGGBB, row by row from the top
};

// Every size built in, smallest first.
std::span<const WindowIconImage> WindowIconImages();

// The _NET_WM_ICON property's items: for each image its width, its height,
// then its pixels. Xlib takes 32-bit properties as longs, whatever a long's
// size, so each item is one.
std::vector<unsigned long> WindowIconProperty();
