// SPDX-License-Identifier: MIT
// The byte layout of a PNG file of 8-bit RGB rows: the signature, the image
// header, the framing of a chunk around its data, and the zlib wrapper of the
// compressed rows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Each row of the compressed stream is this byte, then its bytes filtered.
inline constexpr uint8_t SubFilter = 1;
inline constexpr size_t ChunkLengthAndType = 8;
inline constexpr size_t ChunkCrcSize = 4;
inline constexpr size_t PngSignatureSize = 8;
inline constexpr size_t ImageHeaderSize = 13;
inline constexpr size_t PngFileStartSize =
    PngSignatureSize + ChunkLengthAndType + ImageHeaderSize + ChunkCrcSize;
inline constexpr size_t PngFileEndSize = ChunkLengthAndType + ChunkCrcSize;

// Writes `rows` rows of `width` pixels 0x00RRGGBB as the compressed stream
// holds them: each the filter byte, then each byte of each pixel less the
// same byte of the pixel to its left (none for the first), which makes
// smooth rows small numbers that compress well.
void SubFilterRows(const uint32_t* pixels, uint32_t width, uint32_t rows, uint8_t* out);

// Four bytes, most significant first, as every PNG number is stored.
void StoreBigEndian(uint32_t value, uint8_t* out);

// The signature, then the IHDR chunk for `width` x `height` 8-bit RGB,
// without interlacing.
std::array<uint8_t, PngFileStartSize> PngFileStart(uint32_t width, uint32_t height);
// The IEND chunk.
std::array<uint8_t, PngFileEndSize> PngFileEnd();

// The two bytes before a deflate stream made at zlib `level` with a 32 KB
// window and no preset dictionary.
std::array<uint8_t, 2> ZlibHeader(int level);
