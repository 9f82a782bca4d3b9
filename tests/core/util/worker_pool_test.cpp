// SPDX-License-Identifier: MIT
// The shared worker threads: all jobs of a Start run at once on threads of
// their own (a job that waits for all the others would hang otherwise, and
// quick ones must not share a thread), threads that are idle end, and
// callers from several threads take turns. ParallelFor shares a range of
// indices between the caller and the pool's threads.
#include "core/util/worker_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// Calls that each wait until `expected` of them have begun, and the threads
// they ran on.
struct Gathering {
    explicit Gathering(unsigned expected) : expected(expected) {}

    void Arrive() {
        std::unique_lock lock(mutex);
        threads.insert(std::this_thread::get_id());
        ++begun;
        arrived.notify_all();
        // Bounded, so that a pool that ran the calls one after another fails
        // the test instead of hanging it.
        arrived.wait_for(lock, std::chrono::seconds(10), [&] { return begun == expected; });
    }

    const unsigned expected;
    std::mutex mutex;
    std::condition_variable arrived;
    unsigned begun = 0;
    std::set<std::thread::id> threads;
};

// Runs `count` jobs that each wait until all of them have begun, and
// returns the threads they ran on.
std::set<std::thread::id> RunTogether(unsigned count) {
    WorkerPool& pool = WorkerPool::Shared();
    Gathering gathering(count);
    const std::function<void(unsigned)> job = [&](unsigned) { gathering.Arrive(); };
    EXPECT_EQ(pool.Start(count, job), count);
    pool.Wait();
    EXPECT_EQ(gathering.begun, count);
    return gathering.threads;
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

// Each index's count of calls and the thread that ran it.
struct IndexRuns {
    std::unique_ptr<std::atomic<unsigned>[]> calls;
    std::vector<std::thread::id> threads;
    std::mutex mutex;
    std::set<std::thread::id> setUp;  // threads that ran the setup
};

IndexRuns* CurrentRuns = nullptr;
void RecordSetup() {
    const std::lock_guard lock(CurrentRuns->mutex);
    EXPECT_TRUE(CurrentRuns->setUp.insert(std::this_thread::get_id()).second) << "set up twice";
}

TEST(ParallelFor, RunsEveryIndexExactlyOnceAndSetsUpOnlyPoolThreads) {
    struct Case {
        size_t count;
        unsigned threads;
    };
    // Empty ranges, a single thread (0 counts as one), fewer indices than
    // threads and many more.
    const Case cases[] = {{0, 1}, {0, 4}, {1, 0}, {1, 8}, {5, 1}, {3, 8}, {1000, 1}, {1000, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " indices on " + std::to_string(c.threads));
        IndexRuns runs;
        runs.calls = std::make_unique<std::atomic<unsigned>[]>(c.count);
        runs.threads.resize(c.count);
        CurrentRuns = &runs;
        const std::function<void(size_t)> body = [&](size_t i) {
            ASSERT_LT(i, c.count);
            ++runs.calls[i];
            runs.threads[i] = std::this_thread::get_id();
        };
        WorkerPool::Shared().ParallelFor(c.count, c.threads, body, RecordSetup);
        CurrentRuns = nullptr;
        for (size_t i = 0; i < c.count; ++i) EXPECT_EQ(runs.calls[i].load(), 1u) << "index " << i;
        EXPECT_EQ(runs.setUp.count(std::this_thread::get_id()), 0u) << "the caller was set up";
        const size_t helpers =
            c.count > 0 ? std::min<size_t>(std::max(c.threads, 1u), c.count) - 1 : 0;
        EXPECT_LE(runs.setUp.size(), helpers);
        for (const std::thread::id& thread : runs.threads) {
            EXPECT_TRUE(thread == std::this_thread::get_id() || runs.setUp.count(thread) == 1)
                << "an index ran on a thread that was not set up";
        }
    }
}

TEST(ParallelFor, IndicesRunAtOnceOnAsManyThreads) {
    // Only threads of their own let all the indices begin.
    constexpr unsigned count = 4;
    Gathering gathering(count);
    WorkerPool::Shared().ParallelFor(count, count, [&](size_t) { gathering.Arrive(); });
    EXPECT_EQ(gathering.begun, count);
    EXPECT_EQ(gathering.threads.size(), count);
    EXPECT_EQ(gathering.threads.count(std::this_thread::get_id()), 1u);
}

}  // namespace
