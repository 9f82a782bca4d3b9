// The shared worker threads: all jobs of a Start run at once on threads of
// their own (a job that waits for all the others would hang otherwise, and
// quick ones must not share a thread), threads that are idle end, and
// callers from several threads take turns.
#include "core/util/worker_pool.h"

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

TEST(WorkerPool, QuickJobsStillRunOnThreadsOfTheirOwn) {
    // A thread done with its job takes no second one of the same Start.
    for (int run = 0; run < 20; ++run) {
        std::mutex mutex;
        std::multiset<std::thread::id> threads;
        const std::function<void(unsigned)> job = [&](unsigned) {
            const std::lock_guard lock(mutex);
            threads.insert(std::this_thread::get_id());
        };
        WorkerPool& pool = WorkerPool::Shared();
        EXPECT_EQ(pool.Start(5, job), 5u);
        pool.Wait();
        ASSERT_EQ(threads.size(), 5u);
        for (const std::thread::id& thread : threads) EXPECT_EQ(threads.count(thread), 1u);
    }
}

TEST(WorkerPool, IdleThreadsEndAndJobsStillRunAtOnce) {
    RunTogether(6);
    RunTogether(6);
    std::this_thread::sleep_for(WorkerPool::IdleTimeout + std::chrono::milliseconds(500));
    EXPECT_EQ(RunTogether(5).size(), 5u);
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
