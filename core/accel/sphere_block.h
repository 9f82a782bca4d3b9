// SPDX-License-Identifier: MIT
// Filling the blocks of four spheres that the kernels test side by side.
#pragma once

#include <cstdint>

#include "core/accel/sphere_bvh.h"

inline constexpr uint32_t BlockWidth = 4;

// Lanes that never hit: the squared radius -infinity makes the discriminant
// -infinity (or NaN), never positive.
SphereBlock EmptyBlock();

void SetLane(SphereBlock& block, uint32_t lane, const Sphere& sphere, uint32_t index);
