// SPDX-License-Identifier: MIT
// Worker threads kept from frame to frame: starting a dozen threads for
// every frame costs milliseconds on some systems (seen: the last of 15 began
// its first row 5 to 10 ms after the first), a tenth of a 60 ms frame. A
// thread left idle for IdleTimeout ends, so that a saver that has stopped
// drawing soon has no workers left.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>

class WorkerPool {
  public:
    static constexpr std::chrono::milliseconds IdleTimeout{1000};

    // The process's pool. It is never destroyed, so that no exit path can
    // find it gone while a frame runs.
    static WorkerPool& Shared();

    // Starts job(0) ... job(count - 1) at once, each on a thread of its own,
    // starting threads as needed, and returns the number of jobs started:
    // fewer than `count` where no more threads could be had. Every Start
    // must be followed by one Wait, which returns once each job started has
    // returned; `job` must live until then. One caller's jobs at a time: a
    // second Start waits for the first caller's Wait.
    unsigned Start(unsigned count, const std::function<void(unsigned)>& job);
    void Wait();

    // body(0) ... body(count - 1), each exactly once, on the calling thread
    // and up to `threads` - 1 threads of the pool (no more than there are
    // indices to share), each thread taking the next index as it finishes
    // one; returns once all have returned. A pool thread runs `threadSetup`
    // (when given) before its first index; the calling thread does not. As
    // with Start's jobs, an exception out of `body` ends the process.
    void ParallelFor(size_t count, unsigned threads, const std::function<void(size_t)>& body,
                     void (*threadSetup)() = nullptr);

  private:
    WorkerPool() = default;
    void Serve();

    std::mutex turn;
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable finished;
    unsigned threads = 0;
    const std::function<void(unsigned)>* job = nullptr;
    uint64_t generation = 0;  // of Starts
    unsigned wanted = 0;      // jobs of this Start
    unsigned taken = 0;       // of them, taken by a thread
    unsigned running = 0;     // of them, not yet returned
};
