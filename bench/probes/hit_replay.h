// SPDX-License-Identifier: MIT
// The nearest hits of one frame, query by query, and kernels that record
// them or give them back in the same order without searching: a frame
// replayed so costs what it would if the query cost nothing, and its pixels
// are those of the frame recorded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/accel/kernel_table.h"

struct HitRecording {
    // Rays of each query, in the order asked, and their hits, one after
    // another.
    std::vector<uint8_t> rays;
    std::vector<BvhHit> hits;
};

// While it lives, `kernels` answer with this processor's best query and
// append every answer to `recording`.
class HitRecorder {
  public:
    explicit HitRecorder(HitRecording& recording);
    ~HitRecorder();
    HitRecorder(const HitRecorder&) = delete;
    HitRecorder& operator=(const HitRecorder&) = delete;

    const Kernels kernels;
    const PacketKernel best;
    HitRecording& recording;
};

// While it lives, `kernels` answer each query with the next recorded hits.
// A query of another size than the one recorded at its place, or one past
// the end, is answered by the best query instead and makes the replay
// inexact: the frame is then not the one recorded.
class HitReplayer {
  public:
    explicit HitReplayer(const HitRecording& recording);
    ~HitReplayer();
    HitReplayer(const HitReplayer&) = delete;
    HitReplayer& operator=(const HitReplayer&) = delete;

    // Every query answered from the recording, and all of it used.
    bool Exact() const;

    const Kernels kernels;
    const PacketKernel best;
    const HitRecording& recording;
    size_t nextQuery = 0;
    size_t nextHit = 0;
    bool diverged = false;
};
