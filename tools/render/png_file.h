// A PNG file that appears under its name only when it is complete: it is
// written to a temporary file beside the target and renamed into place, so a
// failure or an interruption never leaves a partial image.
#pragma once

#include <cstdint>
#include <string>

class PngFile {
  public:
    PngFile() = default;
    PngFile(const PngFile&) = delete;
    PngFile& operator=(const PngFile&) = delete;
    // Removes the temporary file unless Write has renamed it into place.
    ~PngFile();

    // Creates the temporary file beside `path`, so that an unwritable place
    // is found before any work is done. False, with `error` set, on failure.
    bool Create(const std::string& path, std::string& error);

    // Encodes `height` rows of `width` 8-bit RGB pixels (no gamma or colour
    // information: the bytes are the pixels), then renames the file to its
    // path. False, with `error` set and the temporary file gone, on failure.
    bool Write(uint32_t width, uint32_t height, const uint8_t* rgb, std::string& error);

    // Removes the temporary file.
    void Discard();

  private:
    std::string path;
    std::string temporaryPath;
    int descriptor = -1;
};
