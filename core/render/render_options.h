// SPDX-License-Identifier: MIT
// How Scene::Render runs a frame: on how many threads, along which path, and
// when to give up early.
#pragma once

#include <atomic>

struct Kernels;

struct RenderOptions {
    // Worker threads that trace rows; 0 means one per processor the process
    // may run on (AvailableThreads).
    unsigned threadCount = 0;
    // Trace with the straightforward per-sphere loop that defines every
    // result, instead of the fast path that must reproduce it bit for bit.
    bool straightforward = false;
    // When set and true, the frame ends before its next row: the saver sets
    // it before its window goes away.
    const std::atomic<bool>* stop = nullptr;
    // Run on every worker thread before it traces, e.g. to lower its priority.
    void (*workerSetup)() = nullptr;
    // The fast path's kernels (core/accel/kernel_table.h) instead of this
    // processor's best, e.g. probes that time them or replay recorded hits;
    // they must give the same results. Null in normal use.
    const Kernels* kernels = nullptr;
};
