// SPDX-License-Identifier: MIT
// Where the image goes. A file appears under its name only when it is
// complete: it is written to a temporary file beside the target (beside the
// file a symbolic link names, so the link stays) and renamed into place, so a
// failure or an interruption never leaves a partial image. Standard output
// ("-"), and an existing device or named pipe such as /dev/null, are written
// directly: they cannot be renamed over, and must not be.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The path that stands for standard output.
inline constexpr const char* StandardOutputPath = "-";

class PngFile {
  public:
    PngFile() = default;
    PngFile(const PngFile&) = delete;
    PngFile& operator=(const PngFile&) = delete;
    // Removes the temporary file unless Commit has renamed it into place.
    ~PngFile();

    // Opens the way to `path`: for a file, creates the temporary file, so
    // that an unwritable place (a missing or read-only directory, a
    // read-only file, a directory of that name) is found before any work is
    // done. False, with `error` set, on failure.
    bool Create(const std::string& path, std::string& error);

    // Adds `size` bytes at the end. False, with `error` set and the
    // temporary file gone, on failure (a full disk, a closed pipe).
    bool Append(const uint8_t* bytes, size_t size, std::string& error);

    // Makes a file durable, then renames it to its path. False, with
    // `error` set and the temporary file gone, on failure.
    bool Commit(std::string& error);

    // Removes the temporary file.
    void Discard();

    // Whether a write failed because the reader of a pipe had gone.
    bool ReaderGone() const { return readerGone; }

  private:
    // Sets `error` from errno for the file's path and discards the file.
    bool Failed(std::string& error);
    bool CreateTemporary(const std::string& target, std::string& error);

    std::string path;         // as given, for messages
    std::string renamedPath;  // the file that Commit replaces
    std::string temporaryPath;
    int descriptor = -1;
    bool direct = false;  // written where it is, without a temporary file
    bool readerGone = false;
};
