// SPDX-License-Identifier: MIT
// The title of glintor's own window: it names the scene being drawn, so that
// a picture can be rendered again with glintor-render.
#pragma once

#include <cstdint>
#include <string>

std::string WindowTitle(uint32_t seed, uint32_t sphereCount);
