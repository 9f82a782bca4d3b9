// SPDX-License-Identifier: MIT
// The saver's energy budget beyond its threads (saver/thread_budget.h):
// what Windows offers a program that only draws for whoever looks.
#pragma once

// The whole process in the idle priority class, so that every other
// program's work comes first, and, where Windows has it (10, version 1709,
// and later), in EcoQoS, which lets Windows run it on its most efficient
// cores and clocks. The calling thread, the window's, keeps answering input
// at once even while other programs keep every core busy.
void SaveEnergy();

// Whether the machine runs on battery now, as far as Windows knows.
bool OnBatteryNow();
