// SPDX-License-Identifier: MIT
#include "tools/render/png_format.h"

#include <zlib.h>

#include <cstring>

namespace {

// Writes the chunk (length, type, data, CRC) at `out`, which has room for it.
void WriteChunk(uint8_t* out, const char* type, const uint8_t* data, size_t size) {
    StoreBigEndian(static_cast<uint32_t>(size), out);
    std::memcpy(out + 4, type, 4);
    if (size > 0) std::memcpy(out + ChunkLengthAndType, data, size);
    // The CRC covers the type and the data, not the length.
    const uLong crc = crc32(0, out + 4, static_cast<uInt>(4 + size));
    StoreBigEndian(static_cast<uint32_t>(crc), out + ChunkLengthAndType + size);
}

}  // namespace

void SubFilterRows(const uint32_t* pixels, uint32_t width, uint32_t rows, uint8_t* out) {
    for (uint32_t y = 0; y < rows; ++y) {
        *out++ = SubFilter;
        uint8_t red = 0;
        uint8_t green = 0;
        uint8_t blue = 0;
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t pixel = *pixels++;
            const auto r = static_cast<uint8_t>(pixel >> 16);
            const auto g = static_cast<uint8_t>(pixel >> 8);
            const auto b = static_cast<uint8_t>(pixel);
            *out++ = static_cast<uint8_t>(r - red);
            *out++ = static_cast<uint8_t>(g - green);
            *out++ = static_cast<uint8_t>(b - blue);
            red = r;
            green = g;
            blue = b;
        }
    }
}

void StoreBigEndian(uint32_t value, uint8_t* out) {
    out[0] = static_cast<uint8_t>(value >> 24);
    out[1] = static_cast<uint8_t>(value >> 16);
    out[2] = static_cast<uint8_t>(value >> 8);
    out[3] = static_cast<uint8_t>(value);
}

std::array<uint8_t, PngFileStartSize> PngFileStart(uint32_t width, uint32_t height) {
    std::array<uint8_t, PngFileStartSize> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    uint8_t header[ImageHeaderSize];
    StoreBigEndian(width, header);
    StoreBigEndian(height, header + 4);
    header[8] = 8;   // bits per sample
    header[9] = 2;   // colour type: RGB
    header[10] = 0;  // deflate
    header[11] = 0;  // adaptive filtering, a filter byte per row
    header[12] = 0;  // not interlaced
    WriteChunk(out.data() + PngSignatureSize, "IHDR", header, sizeof header);
    return out;
}

std::array<uint8_t, PngFileEndSize> PngFileEnd() {
    std::array<uint8_t, PngFileEndSize> out;
    WriteChunk(out.data(), "IEND", nullptr, 0);
    return out;
}

std::array<uint8_t, 2> ZlibHeader(int level) {
    // Deflate with a 32 KB window; the level is only a hint to readers.
    const unsigned method = 0x78;
    const unsigned hint = level <= 1 ? 0 : level <= 5 ? 1 : level == 6 ? 2 : 3;
    unsigned flags = hint << 6;
    // The two bytes, read as one number, are a multiple of 31.
    flags += (31 - (method * 256 + flags) % 31) % 31;
    return {static_cast<uint8_t>(method), static_cast<uint8_t>(flags)};
}
