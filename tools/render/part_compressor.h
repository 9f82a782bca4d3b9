// SPDX-License-Identifier: MIT
// Compresses one part of a deflate stream on its own, so that parts can be
// compressed on several threads and joined: each part but the last ends on a
// byte boundary without ending the stream, and each may refer back into the
// 32 KB of data before it, given as its dictionary, as one stream would.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// zlib's settings for the rows, chosen from the measurements in
// docs/performance.md: with every row sub-filtered, level 4 with the
// strategy for filtered data makes files 5 to 10% larger than libpng's
// defaults at less than half the work.
inline constexpr int CompressionLevel = 4;
inline constexpr int CompressionStrategy = Z_FILTERED;
inline constexpr size_t DeflateWindow = 32768;

struct CompressedPart {
    // The compressed bytes start at `start` in `bytes`; the room before them
    // is for whoever frames the part.
    std::vector<uint8_t> bytes;
    size_t start = 0;
    uint32_t crc = 0;    // CRC-32 of the compressed bytes
    uint32_t adler = 1;  // Adler-32 of the input
};

class PartCompressor {
  public:
    PartCompressor() = default;
    PartCompressor(const PartCompressor&) = delete;
    PartCompressor& operator=(const PartCompressor&) = delete;
    ~PartCompressor();

    // Compresses `size` bytes of `input` into `out`, after `room` bytes left
    // unwritten; `last` ends the stream. False when there was no memory for
    // it.
    bool Compress(const uint8_t* dictionary, size_t dictionarySize, const uint8_t* input,
                  size_t size, bool last, size_t room, CompressedPart& out);

  private:
    z_stream stream{};
    bool ready = false;
};
