// SPDX-License-Identifier: MIT
// A Windows program for the installer tests: keeps files open, sharing
// them for reading only, as a virus scanner or a backup may, so that they
// can be neither replaced nor deleted while it runs. It prints "held" once
// every file is open and lets go when its standard input closes.
//
//   hold_open.exe FILE...
#include <windows.h>

#include <cstdio>

int wmain(int argc, wchar_t** argv) {
    for (int i = 1; i < argc; ++i) {
        const HANDLE file = CreateFileW(argv[i], GENERIC_READ, FILE_SHARE_READ, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            std::fprintf(stderr, "cannot open %ls: %lu\n", argv[i], GetLastError());
            return 1;
        }
    }
    std::printf("held\n");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    return 0;
}
