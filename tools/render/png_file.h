// SPDX-License-Identifier: MIT
// A file that appears under its name only when it is complete: it is written
// to a temporary file beside the target and renamed into place, so a failure
// or an interruption never leaves a partial image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class PngFile {
  public:
    PngFile() = default;
    PngFile(const PngFile&) = delete;
    PngFile& operator=(const PngFile&) = delete;
    // Removes the temporary file unless Commit has renamed it into place.
    ~PngFile();

    // Creates the temporary file beside `path`, so that an unwritable place
    // is found before any work is done. False, with `error` set, on failure.
    bool Create(const std::string& path, std::string& error);

    // Adds `size` bytes at the end of the temporary file. False, with
    // `error` set and the temporary file gone, on failure (a full disk).
    bool Append(const uint8_t* bytes, size_t size, std::string& error);

    // Makes the file durable, then renames it to its path. False, with
    // `error` set and the temporary file gone, on failure.
    bool Commit(std::string& error);

    // Removes the temporary file.
    void Discard();

  private:
    // Sets `error` from errno for the file's path and discards the file.
    bool Failed(std::string& error);

    std::string path;
    std::string temporaryPath;
    int descriptor = -1;
};
