// SPDX-License-Identifier: MIT
// A Windows program for the installer tests: runs a command line as it
// stands, as the calling user or with the user's limited token (what a
// program started from Explorer holds while UAC is on), waits for it and
// prints its exit code, since Wine passes on only its low eight bits.
//
//   launch.exe full|limited "command line"
//
// The command line comes as one argument, so that nothing between the
// test and Windows quotes its parts anew (NSIS reads _?= and /D= only
// unquoted).
#include <windows.h>

#include <cstdio>
#include <cwchar>

namespace {

HANDLE LimitedToken() {
    HANDLE own = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &own)) return nullptr;
    TOKEN_LINKED_TOKEN linked{};
    DWORD size = 0;
    const BOOL found = GetTokenInformation(own, TokenLinkedToken, &linked, sizeof linked, &size);
    CloseHandle(own);
    return found ? linked.LinkedToken : nullptr;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const bool limited = argc == 3 && std::wcscmp(argv[1], L"limited") == 0;
    if (argc != 3 || (!limited && std::wcscmp(argv[1], L"full") != 0)) {
        std::fprintf(stderr, "usage: launch.exe full|limited \"command line\"\n");
        return 2;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    BOOL started = FALSE;
    if (limited) {
        HANDLE token = LimitedToken();
        if (token == nullptr) {
            std::fprintf(stderr, "no limited token: %lu\n", GetLastError());
            return 1;
        }
        started = CreateProcessAsUserW(token, nullptr, argv[2], nullptr, nullptr, FALSE, 0, nullptr,
                                       nullptr, &startup, &process);
        CloseHandle(token);
    } else {
        started = CreateProcessW(nullptr, argv[2], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                 &startup, &process);
    }
    if (!started) {
        std::fprintf(stderr, "cannot start: %lu\n", GetLastError());
        return 1;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    std::printf("exit code %lu\n", code);
    return 0;
}
