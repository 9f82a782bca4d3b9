// SPDX-License-Identifier: MIT
#include "linux/window_title.h"

std::string WindowTitle(uint32_t seed, uint32_t sphereCount) {
    return "Glintor: seed " + std::to_string(seed) + ", " + std::to_string(sphereCount) +
           (sphereCount == 1 ? " sphere" : " spheres");
}
