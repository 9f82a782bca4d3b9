// SPDX-License-Identifier: MIT
#include "linux/window_icon.h"

std::vector<unsigned long> WindowIconProperty() {
    std::vector<unsigned long> items;
    for (const WindowIconImage& image : WindowIconImages()) {
        items.push_back(image.width);
        items.push_back(image.height);
        items.insert(items.end(), image.argb, image.argb + size_t{image.width} * image.height);
    }
    return items;
}
