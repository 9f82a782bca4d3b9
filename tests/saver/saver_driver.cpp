// SPDX-License-Identifier: MIT
// Drives a running saver from another process, as Windows itself would.
//   saver_test_driver send MESSAGE WPARAM LPARAM
//       sends the message to the full-screen saver's window and prints
//       "result N", the saver's answer
//   saver_test_driver owner SAVER.scr
//       starts SAVER.scr /c with a window of its own in front, then
//       SAVER.scr /c:<that window>, and prints each dialog's owner as
//       "foreground owned N" and "handle owned N" (1: owned by that window)
//   saver_test_driver run COMMAND-LINE
//       starts the command line exactly as given (the program found as
//       CreateProcess finds it, unquoted blanks and all), waits up to a
//       minute for it to end and prints "exit N"
//   saver_test_driver local-app-data
//       prints the user's folder for local application data, as the shell
//       knows it
//   saver_test_driver monitors
//       prints each display monitor as "monitor LEFT,TOP-RIGHT,BOTTOM", the
//       primary one followed by " primary"
//   saver_test_driver priority
//       prints the running saver's priority class as "priority N"
//   saver_test_driver window
//       prints the full-screen saver window's rectangle as
//       "window LEFT,TOP-RIGHT,BOTTOM"
//   saver_test_driver resize WIDTH HEIGHT
//       changes the display's resolution (of Wine's virtual desktop, where
//       it runs in one), as a monitor changing its mode would
//   saver_test_driver close SAVER.scr DELAY_MS...
//       for each delay: starts SAVER.scr /s, waits for its window, waits the
//       delay, sends WM_CLOSE (its handling destroys the window) and prints
//       "closed N ms in: ended after Y ms, handled in X ms"
//   saver_test_driver display off|on
//       sends the running saver what Windows sends when the console display
//       goes off or comes back: WM_POWERBROADCAST with PBT_POWERSETTINGCHANGE
//       and a setting record, placed in the saver's own memory
// Exits 0 when it could do what was asked, printing "FAIL why" otherwise.
#include <windows.h>
// After windows.h, which it needs.
#include <shlobj.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/saver/helper_process.h"
#include "tests/saver/setting_record.h"

namespace {

HWND FindSaver() { return FindWindowA("WindowsScreenSaverClass", "Screen Saver"); }

int Send(const char* message, const char* wParam, const char* lParam) {
    HWND saver = FindSaver();
    if (saver == nullptr) return Fail("no saver window");
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutA(saver, static_cast<UINT>(std::strtoul(message, nullptr, 0)),
                             std::strtoull(wParam, nullptr, 0), std::strtoll(lParam, nullptr, 0),
                             SMTO_ABORTIFHUNG, 5000, &result)) {
        return Fail("the saver did not answer");
    }
    std::printf("result %llu\n", static_cast<unsigned long long>(result));
    std::fflush(stdout);
    return 0;
}

// Runs the saver with `arguments`, finds its dialog, reports whether
// `owner` owns it and closes it as Esc would.
bool DialogOwnedBy(const std::string& saver, const std::string& arguments, HWND owner,
                   bool& owned) {
    PROCESS_INFORMATION process;
    if (!StartProcess("\"" + saver + "\" " + arguments, process)) return false;
    HWND dialog = nullptr;
    for (int i = 0; i < 200 && dialog == nullptr; ++i) {
        Pump(50);
        dialog = FindWindowA("#32770", "Glintor Configure");
    }
    bool ended = false;
    if (dialog != nullptr) {
        owned = GetWindow(dialog, GW_OWNER) == owner;
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        for (int i = 0; i < 200 && !ended; ++i) {
            Pump(50);
            ended = WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0;
        }
    }
    if (!ended) TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return dialog != nullptr && ended;
}

int Run(const char* line) {
    PROCESS_INFORMATION process;
    if (!StartProcess(line, process)) return Fail("the command line did not start");
    CloseHandle(process.hThread);
    if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 1);
        CloseHandle(process.hProcess);
        return Fail("the program did not end within a minute");
    }
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hProcess);
    std::printf("exit %lu\n", exitCode);
    std::fflush(stdout);
    return 0;
}

int Owner(const char* saver) {
    WNDCLASSA ownerClass{};
    ownerClass.lpfnWndProc = DefWindowProcA;
    ownerClass.hInstance = GetModuleHandleA(nullptr);
    ownerClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    ownerClass.lpszClassName = "GlintorDialogOwner";
    RegisterClassA(&ownerClass);
    HWND window = CreateWindowExA(0, "GlintorDialogOwner", "Screen Saver Settings",
                                  WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 200, 150, nullptr,
                                  nullptr, GetModuleHandleA(nullptr), nullptr);
    if (window == nullptr) return Fail("no owner window");
    SetForegroundWindow(window);
    Pump(300);
    if (GetForegroundWindow() != window) return Fail("the owner window is not in front");

    bool owned = false;
    if (!DialogOwnedBy(saver, "/c", window, owned)) return Fail("no dialog for /c");
    std::printf("foreground owned %d\n", owned ? 1 : 0);
    SetForegroundWindow(window);
    Pump(300);
    const std::string handle = std::to_string(reinterpret_cast<uintptr_t>(window));
    if (!DialogOwnedBy(saver, "/c:" + handle, window, owned)) return Fail("no dialog for /c:");
    std::printf("handle owned %d\n", owned ? 1 : 0);
    std::fflush(stdout);
    DestroyWindow(window);
    return 0;
}

double Milliseconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return 1000.0 * static_cast<double>(to.QuadPart - from.QuadPart) /
           static_cast<double>(frequency.QuadPart);
}

int CloseAfter(const char* saver, int delay) {
    PROCESS_INFORMATION process;
    if (!StartProcess(std::string("\"") + saver + "\" /s", process)) {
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

int LocalAppData() {
    PWSTR folder = nullptr;
    const bool found = SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &folder));
    if (found) std::printf("%ls\n", folder);
    CoTaskMemFree(folder);
    return found ? 0 : Fail("no folder for local application data");
}

BOOL CALLBACK PrintMonitor(HMONITOR handle, HDC, LPRECT, LPARAM) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (GetMonitorInfoA(handle, &info)) {
        const RECT& r = info.rcMonitor;
        std::printf("monitor %ld,%ld-%ld,%ld%s\n", r.left, r.top, r.right, r.bottom,
                    (info.dwFlags & MONITORINFOF_PRIMARY) != 0 ? " primary" : "");
    }
    return TRUE;
}

int Monitors() {
    if (!EnumDisplayMonitors(nullptr, nullptr, PrintMonitor, 0)) return Fail("no monitors");
    std::fflush(stdout);
    return 0;
}

int Priority() {
    HWND window = FindSaver();
    if (window == nullptr) return Fail("no saver window");
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (process == nullptr) return Fail("cannot open the saver's process");
    std::printf("priority %lu\n", GetPriorityClass(process));
    std::fflush(stdout);
    CloseHandle(process);
    return 0;
}

int SaverRect() {
    HWND window = FindSaver();
    RECT r;
    if (window == nullptr || !GetWindowRect(window, &r)) return Fail("no saver window");
    std::printf("window %ld,%ld-%ld,%ld\n", r.left, r.top, r.right, r.bottom);
    std::fflush(stdout);
    return 0;
}

int Resize(const char* width, const char* height) {
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    mode.dmPelsWidth = static_cast<DWORD>(std::strtoul(width, nullptr, 10));
    mode.dmPelsHeight = static_cast<DWORD>(std::strtoul(height, nullptr, 10));
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
    const LONG result = ChangeDisplaySettingsExW(nullptr, &mode, nullptr, 0, nullptr);
    if (result != DISP_CHANGE_SUCCESSFUL) return Fail("the display's mode did not change");
    std::printf("resized\n");
    std::fflush(stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string action = argc > 1 ? argv[1] : "";
    if (action == "send" && argc == 5) return Send(argv[2], argv[3], argv[4]);
    if (action == "owner" && argc == 3) return Owner(argv[2]);
    if (action == "run" && argc == 3) return Run(argv[2]);
    if (action == "local-app-data" && argc == 2) return LocalAppData();
    if (action == "monitors" && argc == 2) return Monitors();
    if (action == "priority" && argc == 2) return Priority();
    if (action == "window" && argc == 2) return SaverRect();
    if (action == "resize" && argc == 4) return Resize(argv[2], argv[3]);
    if (action == "close" && argc >= 4) {
        for (int i = 3; i < argc; ++i) {
            if (CloseAfter(argv[2], std::atoi(argv[i])) != 0) return 1;
        }
        return 0;
    }
    if (action == "display" && argc == 3) return SendDisplayState(std::strcmp(argv[2], "on") == 0);
    return Fail("usage");
}
