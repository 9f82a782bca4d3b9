// SPDX-License-Identifier: MIT
#include "saver/energy.h"

#include <windows.h>

namespace {

// SetProcessInformation came with Windows 8 and ProcessPowerThrottling with
// Windows 10, version 1709: the function is looked up when the saver
// starts, so that the saver still starts where it is missing.
void UseEcoQos() {
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    if (kernel == nullptr) return;
    // Through void(*)(), which any function pointer may be cast to and from.
    const auto setInformation = reinterpret_cast<decltype(&SetProcessInformation)>(
        reinterpret_cast<void (*)()>(GetProcAddress(kernel, "SetProcessInformation")));
    if (setInformation == nullptr) return;
    PROCESS_POWER_THROTTLING_STATE state{};
    state.Version = PROCESS_POWER_THROTTLING_CURRENT_VERSION;
    state.ControlMask = PROCESS_POWER_THROTTLING_EXECUTION_SPEED;
    state.StateMask = PROCESS_POWER_THROTTLING_EXECUTION_SPEED;
    // Refused before version 1709; nothing else to do then.
    setInformation(GetCurrentProcess(), ProcessPowerThrottling, &state, sizeof state);
}

}  // namespace

void SaveEnergy() {
    SetPriorityClass(GetCurrentProcess(), IDLE_PRIORITY_CLASS);
    // In the idle class only this level lies above a normal program's
    // threads; without it a busy machine could leave the saver on screen for
    // seconds after the user came back. The thread only waits for messages.
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
    UseEcoQos();
}

bool OnBatteryNow() {
    SYSTEM_POWER_STATUS status;
    // 0: off mains; 1 on mains, 255 unknown.
    return GetSystemPowerStatus(&status) && status.ACLineStatus == 0;
}
