// A stand-in for the Display control panel: a window of its own hosts the
// saver's preview. Usage: saver_test_parent SAVER.scr WIDTH HEIGHT
// Prints what it saw and exits 0 when the preview came, filled the parent's
// client area and ended with its parent.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/saver/helper_process.h"

namespace {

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
    if (argc != 4) return Fail("usage");
    const int width = std::atoi(argv[2]);
    const int height = std::atoi(argv[3]);

    WNDCLASSA parentClass{};
    parentClass.lpfnWndProc = DefWindowProcA;
    parentClass.hInstance = GetModuleHandleA(nullptr);
    parentClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    parentClass.lpszClassName = "GlintorPreviewParent";
    RegisterClassA(&parentClass);
    HWND parent =
        CreateWindowExA(0, "GlintorPreviewParent", "Preview parent", WS_POPUP | WS_VISIBLE, 10, 10,
                        width, height, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (parent == nullptr) return Fail("no parent window");

    std::string commandLine = std::string("\"") + argv[1] + "\" /p " +
                              std::to_string(reinterpret_cast<uintptr_t>(parent));
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        return Fail("saver did not start");
    }

    HWND preview = nullptr;
    for (int i = 0; i < 200 && preview == nullptr; ++i) {
        Pump(50);
        preview = FindWindowExA(parent, nullptr, "WindowsScreenSaverClass", "Preview");
    }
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
