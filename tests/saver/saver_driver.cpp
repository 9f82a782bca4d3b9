// Drives GlintorSaver.scr from another process, as Windows does.
//   saver_test_driver close SAVER.scr DELAY_MS...
//     For each delay: starts the saver (/s), waits for its window, waits the
//     delay, sends WM_CLOSE (its handling destroys the window) and prints
//     "closed N ms in: ended after Y ms, handled in X ms". Exits 0 when
//     every saver ended.
//   saver_test_driver display off|on
//     Sends the running saver what Windows sends when the console display
//     goes off or comes back: WM_POWERBROADCAST with PBT_POWERSETTINGCHANGE
//     and a setting record, placed in the saver's own memory.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/saver/setting_record.h"

namespace {

int Fail(const char* why) {
    std::printf("FAIL %s\n", why);
    std::fflush(stdout);
    return 1;
}

HWND FindSaver() { return FindWindowA("WindowsScreenSaverClass", "Screen Saver"); }

double Milliseconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return 1000.0 * static_cast<double>(to.QuadPart - from.QuadPart) /
           static_cast<double>(frequency.QuadPart);
}

int CloseAfter(const char* saver, int delay) {
    std::string commandLine = std::string("\"") + saver + "\" /s";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        return Fail("saver did not start");
    }
    HWND window = nullptr;
    for (int i = 0; i < 2000 && window == nullptr; ++i) {
        Sleep(5);
        window = FindSaver();
    }
    if (window == nullptr) return Fail("no saver window");
    Sleep(static_cast<DWORD>(delay));
    LARGE_INTEGER start;
    LARGE_INTEGER end;
    QueryPerformanceCounter(&start);
    DWORD_PTR result = 0;
    const LRESULT sent = SendMessageTimeoutA(window, WM_CLOSE, 0, 0, SMTO_NORMAL, 10000, &result);
    QueryPerformanceCounter(&end);
    if (sent == 0) return Fail("WM_CLOSE not handled within 10 s");
    if (WaitForSingleObject(process.hProcess, 10000) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 1);
        return Fail("the saver did not end");
    }
    LARGE_INTEGER ended;
    QueryPerformanceCounter(&ended);
    std::printf("closed %d ms in: ended after %.1f ms, handled in %.1f ms\n", delay,
                Milliseconds(start, ended), Milliseconds(start, end));
    std::fflush(stdout);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return 0;
}

int SendDisplayState(bool on) {
    HWND window = FindSaver();
    if (window == nullptr) return Fail("no saver window");
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, processId);
    if (process == nullptr) return Fail("cannot open the saver's process");
    const std::vector<unsigned char> record = DisplayStateRecord(on ? 1 : 0);
    void* remote = VirtualAllocEx(process, nullptr, record.size(), MEM_COMMIT, PAGE_READWRITE);
    if (remote == nullptr ||
        !WriteProcessMemory(process, remote, record.data(), record.size(), nullptr)) {
        return Fail("cannot place the record in the saver's memory");
    }
    DWORD_PTR result = 0;
    const LRESULT sent =
        SendMessageTimeoutA(window, WM_POWERBROADCAST, PBT_POWERSETTINGCHANGE,
                            reinterpret_cast<LPARAM>(remote), SMTO_NORMAL, 10000, &result);
    VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    CloseHandle(process);
    if (sent == 0) return Fail("the notification was not handled");
    std::printf("display %s sent, result %lu\n", on ? "on" : "off",
                static_cast<unsigned long>(result));
    std::fflush(stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::strcmp(argv[1], "close") == 0) {
        for (int i = 3; i < argc; ++i) {
            if (CloseAfter(argv[2], std::atoi(argv[i])) != 0) return 1;
        }
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "display") == 0) {
        return SendDisplayState(std::strcmp(argv[2], "on") == 0);
    }
    return Fail("usage");
}
