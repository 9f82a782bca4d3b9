// SPDX-License-Identifier: MIT
// Cutting a range of the build's order of spheres in two: where the binned
// surface-area heuristic finds a plane between their centers, else at the
// median. Each reorders order[first] ... order[first + count - 1] so that
// one side comes first and returns where the other begins.
#pragma once

#include <cstdint>
#include <vector>

#include "core/accel/bounds.h"

// Cheapest where every side is costed by its area times its blocks; 0 when no
// plane separates the centers (all at one point, say).
uint32_t BinnedSahSplit(const std::vector<Ball>& balls, std::vector<uint32_t>& order,
                        uint32_t first, uint32_t count);

// The median of the centers along their widest axis, ties by index, so that
// any range can be halved.
uint32_t MedianSplit(const std::vector<Ball>& balls, std::vector<uint32_t>& order, uint32_t first,
                     uint32_t count);
