// SPDX-License-Identifier: MIT
// The monitors Windows shows the desktop on, as the layout of the frames
// takes them (saver/monitor_layout.h).
#pragma once

#include <vector>

#include "saver/monitor_layout.h"

// Every display monitor in virtual-screen pixels, the primary one flagged;
// empty when Windows lists none.
std::vector<Monitor> ListMonitors();
