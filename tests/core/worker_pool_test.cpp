// The shared worker threads: all jobs of a Start run at once on threads of
// their own (a job that waits for all the others would hang otherwise), the
// threads serve frame after frame, and callers from several threads take
// turns.
#include "core/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

// Runs `count` jobs that each wait until all of them have begun, and
// returns the threads they ran on.
std::set<std::thread::id> RunTogether(unsigned count) {
    WorkerPool& pool = WorkerPool::Shared();
    std::mutex mutex;
    std::condition_variable arrived;
    unsigned begun = 0;
    std::set<std::thread::id> threads;
    const std::function<void(unsigned)> job = [&](unsigned) {
        std::unique_lock lock(mutex);
        threads.insert(std::this_thread::get_id());
        ++begun;
        arrived.notify_all();
        // Bounded, so that a pool that ran jobs one after another fails
        // the test instead of hanging it.
        arrived.wait_for(lock, std::chrono::seconds(10), [&] { return begun == count; });
    };
    EXPECT_EQ(pool.Start(count, job), count);
    pool.Wait();
    EXPECT_EQ(begun, count);
    return threads;
}

TEST(WorkerPool, JobsRunAtOnceOnThreadsOfTheirOwn) {
    for (unsigned count : {1u, 2u, 7u}) {
        const std::set<std::thread::id> threads = RunTogether(count);
        EXPECT_EQ(threads.size(), count);
        EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
    }
}

TEST(WorkerPool, ThreadsServeRunAfterRun) {
    const std::set<std::thread::id> first = RunTogether(4);
    const std::set<std::thread::id> again = RunTogether(4);
    EXPECT_EQ(first, again);
    // Fewer jobs take some of the same threads; more start new ones.
    for (const std::thread::id& thread : RunTogether(2)) EXPECT_EQ(first.count(thread), 1u);
    EXPECT_EQ(RunTogether(6).size(), 6u);
}

TEST(WorkerPool, CallersOnSeveralThreadsTakeTurns) {
    std::atomic<unsigned> jobs{0};
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    const std::function<void(unsigned)> job = [&](unsigned) {
        if (inside.fetch_add(1) >= 3) overlapped = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        inside.fetch_sub(1);
        ++jobs;
    };
    std::vector<std::thread> callers;
    for (int c = 0; c < 4; ++c) {
        callers.emplace_back([&] {
            for (int run = 0; run < 5; ++run) {
                WorkerPool& pool = WorkerPool::Shared();
                const unsigned started = pool.Start(3, job);
                pool.Wait();
                EXPECT_EQ(started, 3u);
            }
        });
    }
    for (std::thread& caller : callers) caller.join();
    EXPECT_EQ(jobs.load(), 4u * 5u * 3u);
    EXPECT_FALSE(overlapped) << "jobs of two callers ran at once";
}

TEST(WorkerPool, NoJobsIsNoWork) {
    WorkerPool& pool = WorkerPool::Shared();
    const std::function<void(unsigned)> job = [](unsigned) { FAIL() << "ran a job"; };
    EXPECT_EQ(pool.Start(0, job), 0u);
    pool.Wait();
}

}  // namespace
