// SPDX-License-Identifier: MIT
#include "bench/probes/hit_replay.h"

#include <algorithm>
#include <stdexcept>

namespace {

static_assert(MaxPacketRays <= UINT8_MAX, "a query's ray count is kept in a byte");

// The kernels keep no state but these: one recorder or replayer at a time,
// its frame on one thread (the order of queries is the recording).
HitRecorder* recorder = nullptr;
HitReplayer* replayer = nullptr;

void Claim() {
    if (recorder != nullptr || replayer != nullptr) {
        throw std::logic_error("one hit recorder or replayer at a time");
    }
}

void RecordingFindPacket(const BvhView& view, const BvhRay* rays, uint32_t count, BvhHit* hits) {
    recorder->best(view, rays, count, hits);
    recorder->recording.rays.push_back(static_cast<uint8_t>(count));
    recorder->recording.hits.insert(recorder->recording.hits.end(), hits, hits + count);
}

void ReplayingFindPacket(const BvhView& view, const BvhRay* rays, uint32_t count, BvhHit* hits) {
    HitReplayer& r = *replayer;
    if (r.diverged || r.nextQuery >= r.recording.rays.size() ||
        r.recording.rays[r.nextQuery] != count) {
        r.diverged = true;
        r.best(view, rays, count, hits);
        return;
    }
    const BvhHit* recorded = r.recording.hits.data() + r.nextHit;
    std::copy(recorded, recorded + count, hits);
    r.nextQuery += 1;
    r.nextHit += count;
}

}  // namespace

HitRecorder::HitRecorder(HitRecording& recording)
    : kernels{RecordingFindPacket, BestShadeKernel()},
      best(BestPacketKernel()),
      recording(recording) {
    Claim();
    recorder = this;
}

HitRecorder::~HitRecorder() { recorder = nullptr; }

HitReplayer::HitReplayer(const HitRecording& recording)
    : kernels{ReplayingFindPacket, BestShadeKernel()},
      best(BestPacketKernel()),
      recording(recording) {
    Claim();
    replayer = this;
}

HitReplayer::~HitReplayer() { replayer = nullptr; }

bool HitReplayer::Exact() const { return !diverged && nextQuery == recording.rays.size(); }
