// SPDX-License-Identifier: MIT
// A request to stop that the render thread can both poll (between rows) and
// sleep on (between scenes), so it ends at once whatever it is doing.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

struct StopSignal {
    std::atomic<bool> requested{false};
    std::mutex mutex;
    std::condition_variable changed;

    void Request() {
        {
            const std::lock_guard lock(mutex);
            requested = true;
        }
        changed.notify_all();
    }

    // Sleeps for `duration` or until stop is requested; true when it was.
    template <class Duration>
    bool WaitFor(Duration duration) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, duration, [this] { return requested.load(); });
    }
};
