// SPDX-License-Identifier: MIT
// Reading back the PNG files glintor-render writes: decoded by libpng, with
// everything libpng had to say about them, and walked chunk by chunk.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// The image: 8-bit RGB, three bytes per pixel, row after row.
struct Image {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgb;
    bool colourInformation = false;  // a gAMA, sRGB, iCCP or cHRM chunk
    // libpng's warnings and its error, if any: a valid file has none.
    std::vector<std::string> problems;
};

// False when libpng could not read the file as 8-bit RGB to its end.
bool Decode(const std::filesystem::path& path, Image& image);

struct Chunk {
    std::string type;
    std::vector<uint8_t> data;
    bool crcMatches = false;
};

// The chunks after the signature; empty when the signature is wrong or a
// chunk runs past the end of the file.
std::vector<Chunk> ReadChunks(const std::filesystem::path& path);

// The IDAT chunks' data joined and inflated by zlib, which also checks the
// stream's Adler-32; false when zlib finds the stream broken or incomplete.
bool InflateImageData(const std::vector<Chunk>& chunks, std::vector<uint8_t>& rows);
