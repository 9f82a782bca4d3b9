// SPDX-License-Identifier: MIT
// When a moving pointer counts as a user, for every saver that ends on
// input: it may wander a few pixels from where it first was (a desk's tremor,
// a sensitive mouse), 4 at 96 DPI and scaled with the display's density.
#pragma once

#include <cstdint>

// The slack in pixels on a display of `dpi` dots per inch, rounded to the
// nearest pixel. A `dpi` of 0 (unknown) counts as 96.
int32_t PointerSlack(uint32_t dpi);

// Whether the pointer, `dx` and `dy` pixels from where it first was, has left
// a slack of `slack` pixels in either direction (each on its own, so a
// diagonal creep counts no sooner). 64 bits, since the difference of two
// 32-bit positions may not fit in 32.
bool MovedBeyondSlack(int64_t dx, int64_t dy, int32_t slack);
