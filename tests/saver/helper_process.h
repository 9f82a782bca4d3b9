// SPDX-License-Identifier: MIT
// Small pieces of the Windows helper programs that drive the saver from a
// process of their own: their failure line, a message pump and a process
// start.
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>

// Prints "FAIL why" and gives the exit code of a failed helper.
inline int Fail(const char* why) {
    std::printf("FAIL %s\n", why);
    std::fflush(stdout);
    return 1;
}

// Handles this thread's messages for about `milliseconds`.
inline void Pump(DWORD milliseconds) {
    const DWORD start = GetTickCount();
    MSG message;
    while (GetTickCount() - start < milliseconds) {
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
        Sleep(10);
    }
}

// Starts `commandLine` as given, the program found as CreateProcess finds it.
inline bool StartProcess(std::string commandLine, PROCESS_INFORMATION& process) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    process = {};
    return CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &process) != 0;
}
