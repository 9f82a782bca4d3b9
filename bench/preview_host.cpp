// SPDX-License-Identifier: MIT
// A window that hosts the saver's preview, as the Screen Saver Settings do,
// for as long as it runs: bench/soak.py measures the preview through it.
//
//   preview_host.exe SAVER.scr WIDTH HEIGHT
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

int wmain(int argc, wchar_t** argv) {
    if (argc != 4) {
        std::fputs("usage: preview_host.exe SAVER.scr WIDTH HEIGHT\n", stderr);
        return 2;
    }
    WNDCLASSW parentClass{};
    parentClass.lpfnWndProc = DefWindowProcW;
    parentClass.hInstance = GetModuleHandleW(nullptr);
    parentClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    parentClass.lpszClassName = L"GlintorPreviewHost";
    RegisterClassW(&parentClass);
    HWND parent = CreateWindowExW(0, L"GlintorPreviewHost", L"Preview host", WS_POPUP | WS_VISIBLE,
                                  10, 10, static_cast<int>(std::wcstol(argv[2], nullptr, 10)),
                                  static_cast<int>(std::wcstol(argv[3], nullptr, 10)), nullptr,
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
    if (parent == nullptr) return 1;
    std::wstring line = std::wstring(L"\"") + argv[1] + L"\" /p " +
                        std::to_wstring(reinterpret_cast<uintptr_t>(parent));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        return 1;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    return 0;
}
