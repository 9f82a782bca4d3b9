// SPDX-License-Identifier: MIT
#include "saver/thread_budget.h"

#include <algorithm>

unsigned SceneThreads(const SaverOptions& options, unsigned hardwareThreads, bool onBattery,
                      bool preview) {
    unsigned threads = options.threads != 0 ? options.threads : std::max(1u, hardwareThreads);
    if (onBattery && options.onBattery == BatteryThreads::Half) threads = threads / 2 + threads % 2;
    if (preview) threads = std::min(threads, MaxPreviewThreads);
    return threads;
}
