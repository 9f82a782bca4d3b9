// SPDX-License-Identifier: MIT
// How many threads the saver traces a scene on: the Threads setting (0, the
// default, one per hardware thread), half of them (rounded up) while the
// machine runs on battery unless OnBattery=all, and at most two in the
// preview, which a user only glances at while choosing a saver.
#pragma once

#include "saver/settings_text.h"

inline constexpr unsigned MaxPreviewThreads = 2;

// At least 1; `hardwareThreads` (all the process may run on) 0 counts as 1.
unsigned SceneThreads(const SaverOptions& options, unsigned hardwareThreads, bool onBattery,
                      bool preview);
