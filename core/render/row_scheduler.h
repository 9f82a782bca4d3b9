// SPDX-License-Identifier: MIT
// Rows of a frame traced on a pool of worker threads and handed back to the
// calling thread one by one, in order, top row first: each as soon as it and
// every row above it are done. Rows in flight live in a ring of a few row
// buffers per worker, so no image of the frame is ever held.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

struct RowSchedule {
    uint32_t width = 0;
    uint32_t height = 0;
    // At least one; never more than there are rows.
    unsigned threads = 1;
    // Checked before every row, by every worker and by the calling thread.
    const std::atomic<bool>* stop = nullptr;
    // Run first on every worker thread.
    void (*workerSetup)() = nullptr;
};

// Fills `width` pixels of row y and returns the number of rays it traced.
// Called on the workers, for different rows at once; `worker` (below
// `threads`) tells which, so that each can keep scratch memory of its own.
using TraceRowFunction = std::function<uint32_t(unsigned worker, uint32_t y, uint32_t* pixels)>;
// Receives each finished row with its ray count; called on the calling
// thread only, for y = 0, 1, ... in turn, until the last row or a stop.
using PresentRowFunction = std::function<void(uint32_t y, const uint32_t* pixels, uint32_t rays)>;

// Returns once every row has been presented or the frame was stopped, with
// every worker joined. Where no thread or no ring can be had, the rows are
// traced on the calling thread itself. The result is the number of threads
// that traced rows: the workers that started, 1 for the calling thread, 0
// when there were no rows or no memory even for one.
unsigned RunRows(const RowSchedule& schedule, const TraceRowFunction& traceRow,
                 const PresentRowFunction& presentRow);
