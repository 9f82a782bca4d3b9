// SPDX-License-Identifier: MIT
// The row scheduler: rows handed back on the calling thread strictly in
// order from the top, however the workers finish them, each traced once and
// presented once with its own pixels and its own ray count (the banner's
// running total is the sum of these in row order, so it shows what one
// thread shows); on one worker or many, for no row and one row, with a ring
// of row buffers that wraps, and with stops before and during the frame.
#include "core/render/row_scheduler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// A row's pixels and ray count tell it from every other row, so that a row
// shown from another row's buffer, or with another row's count, is caught.
// The counts are spread over the whole 32-bit range: passed on, not summed.
uint32_t PixelOf(uint32_t x, uint32_t y) { return y << 16 | x; }
uint32_t RaysOf(uint32_t y) { return y * 2654435761u + 7u; }

std::atomic<unsigned> Setups{0};
void CountSetup() { ++Setups; }

struct RowCase {
    std::string name;
    unsigned threads;
    uint32_t width;
    uint32_t height;
    // Within each run of as many rows as there are workers, the last is
    // finished first: each row waits until the row after it is done.
    bool lastFirst = false;
    // The stop: set before the frame, once this row has been presented (on
    // the calling thread), or while a worker traces this row.
    bool stopBefore = false;
    int stopAfterPresenting = -1;
    int stopWhileTracing = -1;
    // Each row's presentation takes this long, so that the ring fills and
    // the workers wait for its slots.
    std::chrono::microseconds presentTime{0};
};

// One run of RunRows with the case's trace and present functions, and
// everything they saw.
class RowRun {
  public:
    explicit RowRun(const RowCase& c)
        : c(c),
          workers(std::clamp(c.threads, 1u, std::max(1u, c.height))),
          timesTraced(c.height, 0),
          done(c.height, false),
          busy(std::make_unique<std::atomic<bool>[]>(workers)) {
        stop = c.stopBefore;
        schedule.width = c.width;
        schedule.height = c.height;
        schedule.threads = c.threads;
        schedule.stop = &stop;
        schedule.workerSetup = CountSetup;
        Setups = 0;
        RunRows(
            schedule,
            [this](unsigned worker, uint32_t y, uint32_t* pixels) {
                return Trace(worker, y, pixels);
            },
            [this](uint32_t y, const uint32_t* pixels, uint32_t rays) {
                Present(y, pixels, rays);
            });
        tracingAtReturn = tracing;
    }

    const RowCase& c;
    const unsigned workers;
    RowSchedule schedule;
    std::atomic<bool> stop{false};

    std::vector<int> timesTraced;
    std::vector<uint32_t> finishOrder;
    std::vector<uint32_t> presentedRows;
    std::vector<uint32_t> presentedRays;
    std::vector<std::string> faults;
    int tracingAtReturn = 0;

  private:
    uint32_t Trace(unsigned worker, uint32_t y, uint32_t* pixels) {
        ++tracing;
        if (worker >= workers || busy[worker].exchange(true)) {
            Fault("row " + std::to_string(y) + " on worker " + std::to_string(worker) +
                  ", out of range or busy with another row");
        }
        if (static_cast<int>(y) == c.stopWhileTracing) RequestStop();
        for (uint32_t x = 0; x < c.width; ++x) pixels[x] = PixelOf(x, y);
        std::unique_lock lock(mutex);
        const uint32_t next = y + 1;
        if (c.lastFirst && next < c.height && next % workers != 0) {
            // Long enough never to end a sound run; only a hang ends here.
            if (!changed.wait_for(lock, std::chrono::seconds(60),
                                  [&] { return done[next] || stop; })) {
                faults.push_back("row " + std::to_string(y) + " waited in vain");
            }
        }
        ++timesTraced[y];
        done[y] = true;
        finishOrder.push_back(y);
        lock.unlock();
        changed.notify_all();
        if (worker < workers) busy[worker] = false;
        --tracing;
        return RaysOf(y);
    }

    void Present(uint32_t y, const uint32_t* pixels, uint32_t rays) {
        if (std::this_thread::get_id() != caller) Fault("row " + std::to_string(y) + " off caller");
        for (uint32_t x = 0; x < c.width; ++x) {
            if (pixels[x] != PixelOf(x, y)) {
                Fault("row " + std::to_string(y) + " shows pixel " + std::to_string(pixels[x]));
                break;
            }
        }
        presentedRows.push_back(y);
        presentedRays.push_back(rays);
        if (c.presentTime.count() > 0) std::this_thread::sleep_for(c.presentTime);
        if (static_cast<int>(y) == c.stopAfterPresenting) RequestStop();
    }

    void RequestStop() {
        {
            const std::lock_guard lock(mutex);
            stop = true;
        }
        changed.notify_all();
    }

    void Fault(const std::string& what) {
        const std::lock_guard lock(mutex);
        faults.push_back(what);
    }

    const std::thread::id caller = std::this_thread::get_id();
    std::vector<bool> done;
    std::unique_ptr<std::atomic<bool>[]> busy;
    std::atomic<int> tracing{0};
    std::mutex mutex;
    std::condition_variable changed;
};

// Rows 0 to count - 1 and their counts, as one thread presents them.
std::vector<uint32_t> RowsUpTo(uint32_t count) {
    std::vector<uint32_t> rows(count);
    for (uint32_t y = 0; y < count; ++y) rows[y] = y;
    return rows;
}
std::vector<uint32_t> RaysUpTo(uint32_t count) {
    std::vector<uint32_t> rays(count);
    for (uint32_t y = 0; y < count; ++y) rays[y] = RaysOf(y);
    return rays;
}

TEST(RowScheduler, EveryRowOnceInOrderWhateverOrderTheWorkersFinish) {
    const std::vector<RowCase> cases = {
        {.name = "no rows", .threads = 4, .width = 5, .height = 0},
        {.name = "one row, one worker", .threads = 1, .width = 5, .height = 1},
        {.name = "one row, four workers asked", .threads = 4, .width = 5, .height = 1},
        {.name = "one worker", .threads = 1, .width = 7, .height = 40},
        {.name = "no worker asked means one", .threads = 0, .width = 7, .height = 40},
        {.name = "two workers, in order", .threads = 2, .width = 7, .height = 41},
        {.name = "two workers, last first",
         .threads = 2,
         .width = 7,
         .height = 41,
         .lastFirst = true},
        // More rows than the ring holds, so that its buffers are reused.
        {.name = "four workers, last first, the ring wraps",
         .threads = 4,
         .width = 3,
         .height = 300,
         .lastFirst = true},
        {.name = "eight workers, last first",
         .threads = 8,
         .width = 1,
         .height = 37,
         .lastFirst = true},
        {.name = "more workers than rows, last first",
         .threads = 8,
         .width = 4,
         .height = 3,
         .lastFirst = true},
        {.name = "zero width", .threads = 3, .width = 0, .height = 10, .lastFirst = true},
        // Twelve workers kept waiting on a full ring, slot after slot, as
        // behind a slow display.
        {.name = "twelve workers, slow presenter, the ring wraps",
         .threads = 12,
         .width = 9,
         .height = 1500,
         .presentTime = std::chrono::microseconds(100)},
        {.name = "twelve workers, slow presenter, last first",
         .threads = 12,
         .width = 9,
         .height = 1500,
         .lastFirst = true,
         .presentTime = std::chrono::microseconds(100)},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.name);
        const RowRun run(c);
        EXPECT_EQ(run.faults, std::vector<std::string>{});
        EXPECT_EQ(run.presentedRows, RowsUpTo(c.height));
        EXPECT_EQ(run.presentedRays, RaysUpTo(c.height));
        EXPECT_EQ(run.timesTraced, std::vector<int>(c.height, 1));
        EXPECT_EQ(Setups.load(), c.height == 0 ? 0u : run.workers);
        EXPECT_EQ(run.tracingAtReturn, 0);
        if (c.lastFirst && run.workers > 1) {
            // The workers did finish out of order: the order above is the
            // scheduler's.
            EXPECT_FALSE(std::is_sorted(run.finishOrder.begin(), run.finishOrder.end()));
        }
    }
}

TEST(RowScheduler, StopEndsTheFrameBeforeTheNextRowWithEveryWorkerJoined) {
    const std::vector<RowCase> cases = {
        {.name = "before the frame, one worker",
         .threads = 1,
         .width = 6,
         .height = 20,
         .stopBefore = true},
        {.name = "before the frame, four workers",
         .threads = 4,
         .width = 6,
         .height = 20,
         .stopBefore = true},
        {.name = "after row 4 is shown, one worker",
         .threads = 1,
         .width = 6,
         .height = 20,
         .stopAfterPresenting = 4},
        {.name = "after row 4 is shown, four workers, last first",
         .threads = 4,
         .width = 6,
         .height = 20,
         .lastFirst = true,
         .stopAfterPresenting = 4},
        {.name = "after the last row is shown",
         .threads = 3,
         .width = 6,
         .height = 20,
         .lastFirst = true,
         .stopAfterPresenting = 19},
        // The workers are waiting for slots of the full ring when the stop
        // comes.
        {.name = "after row 400 is shown, slow presenter, four workers",
         .threads = 4,
         .width = 6,
         .height = 2000,
         .stopAfterPresenting = 400,
         .presentTime = std::chrono::microseconds(100)},
        {.name = "while row 3 is traced, one worker",
         .threads = 1,
         .width = 6,
         .height = 2000,
         .stopWhileTracing = 3},
        {.name = "while row 3 is traced, four workers, last first",
         .threads = 4,
         .width = 6,
         .height = 2000,
         .lastFirst = true,
         .stopWhileTracing = 3},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.name);
        const RowRun run(c);
        EXPECT_EQ(run.faults, std::vector<std::string>{});
        EXPECT_EQ(run.tracingAtReturn, 0);
        const auto shown = static_cast<uint32_t>(run.presentedRows.size());
        // Whatever was shown is the frame's top rows, in order, as one
        // thread shows them, each traced once; no row traced twice.
        EXPECT_EQ(run.presentedRows, RowsUpTo(shown));
        EXPECT_EQ(run.presentedRays, RaysUpTo(shown));
        for (uint32_t y = 0; y < c.height; ++y) {
            EXPECT_LE(run.timesTraced[y], 1) << "row " << y;
            if (y < shown) {
                EXPECT_EQ(run.timesTraced[y], 1) << "row " << y;
            }
        }
        if (c.stopBefore) {
            EXPECT_EQ(shown, 0u);
            EXPECT_EQ(run.finishOrder, std::vector<uint32_t>{});
        } else if (c.stopAfterPresenting >= 0) {
            EXPECT_EQ(shown, static_cast<uint32_t>(c.stopAfterPresenting) + 1);
        } else {
            EXPECT_LE(shown, static_cast<uint32_t>(c.stopWhileTracing) + 1);
            // Only a few rows per worker are ever in flight, so a stop
            // early in a tall frame leaves most of it untraced.
            EXPECT_LT(run.finishOrder.size(), c.height / 2);
        }
    }
}

}  // namespace
