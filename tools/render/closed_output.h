// SPDX-License-Identifier: MIT
// Noticing that the reader of standard output has gone (`glintor-render |
// head -n 1`), so that the frame ends at once, as on an interruption, rather
// than being traced in full for nobody.
#pragma once

// Whether `descriptor` leads into a pipe or a socket, the outputs whose
// reader can go away.
bool IsPipeOrSocket(int descriptor);

// Whether the reader of that pipe or socket has gone, so that a write would
// fail with EPIPE. Does not block.
bool ReaderHasGone(int descriptor);
