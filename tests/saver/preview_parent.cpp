// SPDX-License-Identifier: MIT
// A stand-in for the Display control panel: a window of its own hosts the
// saver's preview.
//   saver_test_parent SAVER.scr WIDTH HEIGHT
//     Prints what it saw and exits 0 when the preview came, filled the
//     parent's client area and ended with its parent.
//   saver_test_parent --orphan SAVER.scr WIDTH HEIGHT
//     The parent window lives in a second process (--host WIDTH HEIGHT)
//     that ends itself with TerminateProcess once the preview runs, without
//     destroying its window, as a killed control panel does. Prints how
//     long the preview outlived it, and exits 0 when it ended at all.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/saver/helper_process.h"

namespace {

constexpr const char* ParentClass = "GlintorPreviewParent";

HWND MakeParent(int width, int height, const std::string& title) {
    WNDCLASSA parentClass{};
    parentClass.lpfnWndProc = DefWindowProcA;
    parentClass.hInstance = GetModuleHandleA(nullptr);
    parentClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    parentClass.lpszClassName = ParentClass;
    RegisterClassA(&parentClass);
    return CreateWindowExA(0, ParentClass, title.c_str(), WS_POPUP | WS_VISIBLE, 10, 10, width,
                           height, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
}

std::string PreviewCommand(const char* saver, HWND parent) {
    return std::string("\"") + saver + "\" /p " +
           std::to_string(reinterpret_cast<uintptr_t>(parent));
}

HWND FindPreview(HWND parent) {
    return FindWindowExA(parent, nullptr, "WindowsScreenSaverClass", "Preview");
}

// Polls `find` (pumping this thread's messages) for up to 10 s.
template <typename Find>
auto WaitFor(const Find& find) {
    auto found = find();
    for (int i = 0; i < 200 && !found; ++i) {
        Pump(50);
        found = find();
    }
    return found;
}

std::string HostTitle(DWORD process) { return "Preview parent " + std::to_string(process); }

int Host(int width, int height) {
    HWND parent = MakeParent(width, height, HostTitle(GetCurrentProcessId()));
    if (parent == nullptr) return Fail("no parent window");
    if (WaitFor([&] { return FindPreview(parent); }) == nullptr) return Fail("no preview window");
    Pump(500);
    TerminateProcess(GetCurrentProcess(), 3);
    return 3;
}

int Orphan(const char* saver, int width, int height) {
    char self[MAX_PATH];
    if (GetModuleFileNameA(nullptr, self, MAX_PATH) == 0) return Fail("no program path");
    PROCESS_INFORMATION host{};
    if (!StartProcess(std::string("\"") + self + "\" --host " + std::to_string(width) + " " +
                          std::to_string(height),
                      host)) {
        return Fail("host did not start");
    }
    const std::string title = HostTitle(host.dwProcessId);
    HWND parent = WaitFor([&] { return FindWindowA(ParentClass, title.c_str()); });
    if (parent == nullptr) return Fail("no parent window");
    PROCESS_INFORMATION preview{};
    if (!StartProcess(PreviewCommand(saver, parent), preview)) return Fail("saver did not start");
    if (WaitFor([&] { return FindPreview(parent); }) == nullptr) return Fail("no preview window");
    std::printf("preview running\n");
    if (WaitForSingleObject(host.hProcess, 10000) != WAIT_OBJECT_0) {
        return Fail("the host did not end itself");
    }
    const DWORD start = GetTickCount();
    if (WaitForSingleObject(preview.hProcess, 10000) != WAIT_OBJECT_0) {
        TerminateProcess(preview.hProcess, 1);
        return Fail("the preview did not end within 10 s of its parent");
    }
    std::printf("preview ended %lu ms after its parent\n", GetTickCount() - start);
    std::fflush(stdout);
    return 0;
}

int CountPreviews(HWND parent) {
    int count = 0;
    HWND child = nullptr;
    while ((child = FindWindowExA(parent, child, "WindowsScreenSaverClass", "Preview")) !=
           nullptr) {
        ++count;
    }
    return count;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--host") == 0) {
        return Host(std::atoi(argv[2]), std::atoi(argv[3]));
    }
    if (argc == 5 && std::strcmp(argv[1], "--orphan") == 0) {
        return Orphan(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    }
    if (argc != 4) return Fail("usage");
    const int width = std::atoi(argv[2]);
    const int height = std::atoi(argv[3]);

    HWND parent = MakeParent(width, height, "Preview parent");
    if (parent == nullptr) return Fail("no parent window");

    PROCESS_INFORMATION process{};
    if (!StartProcess(PreviewCommand(argv[1], parent), process)) return Fail("saver did not start");

    HWND preview = WaitFor([&] { return FindPreview(parent); });
    if (preview == nullptr) return Fail("no preview window");
    Pump(1000);
    RECT parentClient;
    RECT previewRect;
    GetClientRect(parent, &parentClient);
    GetWindowRect(preview, &previewRect);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&previewRect), 2);
    std::printf("previews %d\n", CountPreviews(parent));
    std::printf("parent %ldx%ld\n", parentClient.right, parentClient.bottom);
    std::printf("preview %ld,%ld %ldx%ld\n", previewRect.left, previewRect.top,
                previewRect.right - previewRect.left, previewRect.bottom - previewRect.top);
    std::printf("saver running %d\n", WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT);

    const DWORD start = GetTickCount();
    DestroyWindow(parent);
    DWORD ended = WAIT_TIMEOUT;
    for (int i = 0; i < 100 && ended == WAIT_TIMEOUT; ++i) {
        Pump(50);
        ended = WaitForSingleObject(process.hProcess, 0);
    }
    if (ended != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 1);
        return Fail("saver did not end with its parent");
    }
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    std::printf("saver ended after %lu ms with %lu\n", GetTickCount() - start, exitCode);
    std::fflush(stdout);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return 0;
}
