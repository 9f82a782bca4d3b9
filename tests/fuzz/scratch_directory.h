// SPDX-License-Identifier: MIT
// A directory of the fuzzing process's own for the files a target writes,
// removed when the process ends normally. It lies in /dev/shm where there
// is one: the PNG file is synced to disk when it is committed, which costs
// nothing on a memory file system and a disk flush elsewhere, thousands of
// times a second.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

inline const std::filesystem::path& ScratchDirectory() {
    // Never destroyed, so that the removal at exit still finds its name.
    static const std::filesystem::path* const directory = [] {
        namespace fs = std::filesystem;
        std::error_code error;
        const fs::path base =
            fs::is_directory("/dev/shm", error) ? fs::path("/dev/shm") : fs::temp_directory_path();
        const auto* made = new fs::path(base / ("glintor-fuzz-" + std::to_string(::getpid())));
        fs::remove_all(*made, error);
        fs::create_directories(*made);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(ScratchDirectory(), ignored);
        });
        return made;
    }();
    return *directory;
}
