// SPDX-License-Identifier: MIT
// What a running Windows program holds, as Windows itself counts it: every
// few seconds one line with the working set, private bytes, handles, GDI and
// USER objects and threads of the process of the given file name. Ends when
// that process is gone. Built and run under Wine by bench/soak.py.
//
//   soak_probe.exe NAME SECONDS
#include <windows.h>
// After windows.h, which these need.
#include <psapi.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>

namespace {

DWORD FindProcess(const wchar_t* name) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    DWORD found = 0;
    for (BOOL more = Process32FirstW(snapshot, &entry); more && found == 0;
         more = Process32NextW(snapshot, &entry)) {
        if (_wcsicmp(entry.szExeFile, name) == 0) found = entry.th32ProcessID;
    }
    CloseHandle(snapshot);
    return found;
}

unsigned CountThreads(DWORD process) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    unsigned threads = 0;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID == process) ++threads;
    }
    CloseHandle(snapshot);
    return threads;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        std::fputs("usage: soak_probe.exe NAME SECONDS\n", stderr);
        return 2;
    }
    const DWORD interval = static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10) * 1000);
    DWORD id = 0;
    for (int tries = 0; id == 0 && tries < 600; ++tries) {
        id = FindProcess(argv[1]);
        if (id == 0) Sleep(100);
    }
    const DWORD access = PROCESS_QUERY_INFORMATION | PROCESS_VM_READ | SYNCHRONIZE;
    HANDLE process = id != 0 ? OpenProcess(access, FALSE, id) : nullptr;
    if (process == nullptr) {
        std::fputs("soak_probe: the process was not found\n", stderr);
        return 1;
    }
    std::printf("pid %lu\n", static_cast<unsigned long>(id));
    std::fflush(stdout);
    while (WaitForSingleObject(process, interval) == WAIT_TIMEOUT) {
        PROCESS_MEMORY_COUNTERS_EX memory{};
        memory.cb = sizeof memory;
        GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory),
                             sizeof memory);
        // Zero where Wine does not count (handles, GDI and USER objects,
        // private bytes); a process with a window has some of each.
        DWORD handles = 0;
        GetProcessHandleCount(process, &handles);
        std::printf("working_set_kb %llu private_kb %llu handles %lu gdi %lu user %lu threads %u\n",
                    static_cast<unsigned long long>(memory.WorkingSetSize / 1024),
                    static_cast<unsigned long long>(memory.PrivateUsage / 1024),
                    static_cast<unsigned long>(handles),
                    static_cast<unsigned long>(GetGuiResources(process, GR_GDIOBJECTS)),
                    static_cast<unsigned long>(GetGuiResources(process, GR_USEROBJECTS)),
                    CountThreads(id));
        std::fflush(stdout);
    }
    CloseHandle(process);
    return 0;
}
