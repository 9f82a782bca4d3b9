// SPDX-License-Identifier: MIT
// Bounds shared by every front end that lets a user choose a scene.
#pragma once

#include <cstdint>

// The most spheres a front end offers. The core survives any count, but a
// frame traces every sphere for every ray, so far beyond this a frame would
// take longer than anyone waits.
inline constexpr uint32_t MaxSphereCount = 1000000;

// Spheres per scene when nobody has chosen a count.
inline constexpr uint32_t DefaultSphereCount = 60;
