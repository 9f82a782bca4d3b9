// SPDX-License-Identifier: MIT
// What Scene::Render did with a frame, for front ends that report on it (the
// render tool's --stats) rather than work it out again.
#pragma once

#include <cstdint>

struct RenderReport {
    // Threads that traced the rows: the workers that started, 1 where the
    // rows were traced on Render's own thread, 0 when no row was traced.
    unsigned threads = 0;
    // Rows shown, from the top: the frame's height unless it was stopped or
    // its memory could not be had.
    uint32_t rows = 0;
    // Rays fired for those rows: the count of the last banner shown.
    uint32_t rays = 0;
};
