// SPDX-License-Identifier: MIT
// The rows of one frame on the process's worker threads. Workers take rows
// in increasing order from a shared counter; row y goes into ring slot
// y % slots once row y - slots has been presented. The lowest unpresented
// row can always proceed, so the workers never stall, and the calling thread
// waits only for the row it shows next.
#include "core/render/row_scheduler.h"

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <new>

#include "core/util/worker_pool.h"

namespace {

// Enough rows in flight that a worker rarely waits for a slow row above it,
// above all for one whose worker the system has put aside for a while
// (measured on 15 cores with other work running: a 60-sphere 1080p frame
// took 80 to 120 ms with 8 rows per worker, 63 to 69 ms with 16). About
// 1.8 MB for 15 workers at 1920 pixels a row.
constexpr uint32_t SlotsPerThread = 16;

bool Stopped(const std::atomic<bool>* stop) { return stop != nullptr && stop->load(); }

unsigned RunOnCallingThread(const RowSchedule& schedule, const TraceRowFunction& traceRow,
                            const PresentRowFunction& presentRow) {
    std::unique_ptr<uint32_t[]> pixels(new (std::nothrow) uint32_t[schedule.width]);
    if (!pixels) return 0;
    for (uint32_t y = 0; y < schedule.height; ++y) {
        if (Stopped(schedule.stop)) break;
        const uint32_t rays = traceRow(0, y, pixels.get());
        presentRow(y, pixels.get(), rays);
    }
    return 1;
}

struct Slot {
    bool ready = false;
    uint32_t rays = 0;
    // Where the worker with the slot's next row waits for it to be
    // presented. There is at most one: the rows taken and not yet done are
    // fewer than the slots, or every row of the frame has a slot of its own.
    std::condition_variable freed;
};

// Every wakeup goes to a thread that can then proceed: a worker when the
// slot of its row is freed, the calling thread when the row it shows next is
// done or no worker is left. Waking all the workers for every freed slot
// made a full ring cost a wakeup per worker per row, and as many contenders
// for the mutex, the calling thread among them, which is what a full ring
// waits for: frames took three to five times as long behind a slow display.
class FrameRows {
  public:
    FrameRows(const RowSchedule& schedule, uint32_t slots, uint32_t* ring, Slot* slotStates,
              const TraceRowFunction& traceRow)
        : schedule(schedule),
          slots(slots),
          ring(ring),
          slotStates(slotStates),
          traceRow(traceRow) {}

    void Work(unsigned worker) {
        if (schedule.workerSetup != nullptr) schedule.workerSetup();
        for (;;) {
            if (Stopped(schedule.stop)) break;
            const uint32_t y = nextRow.fetch_add(1);
            if (y >= schedule.height) break;
            const uint32_t slot = y % slots;
            {
                std::unique_lock lock(mutex);
                slotStates[slot].freed.wait(lock, [&] { return quit || y - presented < slots; });
                if (quit) break;
            }
            const uint32_t rays = traceRow(worker, y, Row(slot));
            bool awaited = false;
            {
                const std::lock_guard lock(mutex);
                slotStates[slot].ready = true;
                slotStates[slot].rays = rays;
                awaited = waitingFor == y;
            }
            if (awaited) rowDone.notify_one();
        }
        bool last = false;
        {
            const std::lock_guard lock(mutex);
            last = --running == 0;
        }
        if (last) rowDone.notify_one();
    }

    void Present(const PresentRowFunction& presentRow) {
        for (uint32_t y = 0; y < schedule.height; ++y) {
            if (Stopped(schedule.stop)) break;
            const uint32_t slot = y % slots;
            std::unique_lock lock(mutex);
            waitingFor = y;
            rowDone.wait(lock, [&] { return slotStates[slot].ready || running == 0; });
            waitingFor = NoRow;
            // Every worker has left (stopped) without this row.
            if (!slotStates[slot].ready) break;
            const uint32_t rays = slotStates[slot].rays;
            lock.unlock();
            presentRow(y, Row(slot), rays);
            lock.lock();
            slotStates[slot].ready = false;
            presented = y + 1;
            lock.unlock();
            // Only row y + slots, which goes into this slot, can now start.
            slotStates[slot].freed.notify_all();
        }
        {
            const std::lock_guard lock(mutex);
            quit = true;
        }
        for (uint32_t slot = 0; slot < slots; ++slot) slotStates[slot].freed.notify_all();
    }

    void Started() {
        const std::lock_guard lock(mutex);
        ++running;
    }

    void Abandoned() {
        const std::lock_guard lock(mutex);
        --running;
    }

  private:
    // No row has this number: y < height <= this.
    static constexpr uint32_t NoRow = UINT32_MAX;

    uint32_t* Row(uint32_t slot) const { return ring + static_cast<size_t>(slot) * schedule.width; }

    const RowSchedule& schedule;
    const uint32_t slots;
    uint32_t* const ring;
    Slot* const slotStates;
    const TraceRowFunction& traceRow;

    std::atomic<uint32_t> nextRow{0};
    std::mutex mutex;
    // Only the calling thread waits on it.
    std::condition_variable rowDone;
    uint32_t presented = 0;
    uint32_t waitingFor = NoRow;
    unsigned running = 0;
    bool quit = false;
};

}  // namespace

unsigned RunRows(const RowSchedule& schedule, const TraceRowFunction& traceRow,
                 const PresentRowFunction& presentRow) {
    if (schedule.height == 0) return 0;
    const unsigned threads = std::clamp<unsigned>(schedule.threads, 1u, schedule.height);
    const uint32_t slots = std::min<uint32_t>(schedule.height, threads * SlotsPerThread);
    std::unique_ptr<uint32_t[]> ring(new (std::nothrow)
                                         uint32_t[static_cast<size_t>(slots) * schedule.width]);
    std::unique_ptr<Slot[]> slotStates(new (std::nothrow) Slot[slots]);
    if (!ring || !slotStates) return RunOnCallingThread(schedule, traceRow, presentRow);

    FrameRows rows(schedule, slots, ring.get(), slotStates.get(), traceRow);
    for (unsigned i = 0; i < threads; ++i) rows.Started();
    const std::function<void(unsigned)> work = [&rows](unsigned worker) { rows.Work(worker); };
    WorkerPool& workers = WorkerPool::Shared();
    const unsigned started = workers.Start(threads, work);
    // Go on with the workers that did start.
    for (unsigned i = started; i < threads; ++i) rows.Abandoned();
    if (started == 0) {
        workers.Wait();
        return RunOnCallingThread(schedule, traceRow, presentRow);
    }
    rows.Present(presentRow);
    workers.Wait();
    return started;
}
