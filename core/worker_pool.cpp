#include "core/worker_pool.h"

#include <new>
#include <system_error>

WorkerPool& WorkerPool::Shared() {
    static WorkerPool* const pool = new WorkerPool;
    return *pool;
}

void WorkerPool::Serve(unsigned index) {
    uint64_t seen = 0;
    std::unique_lock lock(mutex);
    for (;;) {
        wake.wait(lock, [&] { return generation != seen; });
        seen = generation;
        if (index >= wanted) continue;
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
    try {
        threads.reserve(count);
        while (threads.size() < count) {
            const auto index = static_cast<unsigned>(threads.size());
            threads.emplace_back([this, index] { Serve(index); });
        }
    } catch (const std::system_error&) {
        // Go on with the threads there are.
    } catch (const std::bad_alloc&) {
    }
    const unsigned jobs = count < threads.size() ? count : static_cast<unsigned>(threads.size());
    job = &work;
    wanted = jobs;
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
    }
    turn.unlock();
}
