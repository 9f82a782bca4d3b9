#include "core/util/worker_pool.h"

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
