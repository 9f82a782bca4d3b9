// SPDX-License-Identifier: MIT
#include "core/util/worker_pool.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <system_error>
#include <thread>

WorkerPool& WorkerPool::Shared() {
    static WorkerPool* const pool = new WorkerPool;
    return *pool;
}

void WorkerPool::Serve() {
    // One job of each Start at most, so that its jobs run on threads of
    // their own.
    uint64_t served = 0;
    std::unique_lock lock(mutex);
    for (;;) {
        const auto ready = [&] { return taken < wanted && served != generation; };
        if (!wake.wait_for(lock, IdleTimeout, ready)) {
            --threads;
            return;
        }
        served = generation;
        const unsigned index = taken++;
        const std::function<void(unsigned)>& current = *job;
        lock.unlock();
        current(index);
        lock.lock();
        if (--running == 0) finished.notify_all();
    }
}

unsigned WorkerPool::Start(unsigned count, const std::function<void(unsigned)>& work) {
    turn.lock();
    const std::lock_guard lock(mutex);
    // Threads that are idle now take the jobs; a thread about to end for
    // idleness has already left the count.
    try {
        while (threads < count) {
            std::thread(&WorkerPool::Serve, this).detach();
            ++threads;
        }
    } catch (const std::system_error&) {
        // Go on with the threads there are.
    } catch (const std::bad_alloc&) {
    }
    const unsigned jobs = count < threads ? count : threads;
    job = &work;
    wanted = jobs;
    taken = 0;
    running = jobs;
    ++generation;
    wake.notify_all();
    return jobs;
}

void WorkerPool::Wait() {
    {
        std::unique_lock lock(mutex);
        finished.wait(lock, [&] { return running == 0; });
        job = nullptr;
        wanted = 0;
        taken = 0;
    }
    turn.unlock();
}

void WorkerPool::ParallelFor(size_t count, unsigned threads,
                             const std::function<void(size_t)>& body, void (*threadSetup)()) {
    std::atomic<size_t> next{0};
    // noexcept: an exception leaving the calling thread's share would skip
    // the Wait below while pool threads still read `next` and `body`; ending
    // the process instead is what a throwing pool job does too.
    const auto drain = [&]() noexcept {
        for (size_t i = next++; i < count; i = next++) body(i);
    };
    const size_t spareIndices = count > 0 ? count - 1 : 0;
    const auto helpers =
        static_cast<unsigned>(std::min<size_t>(threads > 1 ? threads - 1 : 0, spareIndices));
    if (helpers == 0) {
        drain();
        return;
    }
    const std::function<void(unsigned)> job = [&](unsigned) {
        if (threadSetup != nullptr) threadSetup();
        drain();
    };
    // Fewer helpers than asked (no more threads to be had) only leave more
    // indices to the others.
    Start(helpers, job);
    drain();
    Wait();
}
