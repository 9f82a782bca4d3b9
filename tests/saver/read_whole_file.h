// SPDX-License-Identifier: MIT
// The bytes of a file exactly as they are on disk (binary mode), or an empty
// string when it cannot be opened: what the settings tests compare.
#pragma once

#include <cstdio>
#include <string>

inline std::string ReadWholeFile(const char* path) {
    std::string bytes;
    if (std::FILE* file = std::fopen(path, "rb")) {
        char buffer[256];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
        std::fclose(file);
    }
    return bytes;
}
