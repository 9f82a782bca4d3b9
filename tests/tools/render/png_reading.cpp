// SPDX-License-Identifier: MIT
// libpng reports errors by longjmp: the function that calls setjmp holds
// only plain values, so nothing needs destroying on the way out.
#include "tests/tools/render/png_reading.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace {

[[noreturn]] void OnError(png_structp png, png_const_charp message) {
    static_cast<Image*>(png_get_error_ptr(png))->problems.push_back(message);
    png_longjmp(png, 1);
}

void OnWarning(png_structp png, png_const_charp message) {
    static_cast<Image*>(png_get_error_ptr(png))->problems.push_back(message);
}

bool DecodeRows(std::FILE* file, Image* image) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, image, OnError, OnWarning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    if (png_get_bit_depth(png, info) != 8 || png_get_color_type(png, info) != PNG_COLOR_TYPE_RGB) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    image->width = png_get_image_width(png, info);
    image->height = png_get_image_height(png, info);
    image->colourInformation =
        png_get_valid(png, info, PNG_INFO_gAMA | PNG_INFO_sRGB | PNG_INFO_iCCP | PNG_INFO_cHRM) !=
        0;
    image->rgb.resize(size_t{image->width} * image->height * 3);
    for (uint32_t y = 0; y < image->height; ++y) {
        png_read_row(png, image->rgb.data() + size_t{y} * image->width * 3, nullptr);
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

uint32_t LoadBigEndian(const uint8_t* bytes) {
    return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

}  // namespace

bool Decode(const std::filesystem::path& path, Image& image) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    const bool decoded = DecodeRows(file, &image);
    std::fclose(file);
    return decoded;
}

std::vector<Chunk> ReadChunks(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                     std::istreambuf_iterator<char>());
    const std::vector<uint8_t> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (bytes.size() < signature.size() ||
        !std::equal(signature.begin(), signature.end(), bytes.begin())) {
        return {};
    }
    std::vector<Chunk> chunks;
    size_t at = signature.size();
    while (at < bytes.size()) {
        if (bytes.size() - at < 12) return {};
        const size_t length = LoadBigEndian(&bytes[at]);
        if (bytes.size() - at - 12 < length) return {};
        Chunk chunk;
        chunk.type.assign(bytes.begin() + static_cast<ptrdiff_t>(at + 4),
                          bytes.begin() + static_cast<ptrdiff_t>(at + 8));
        chunk.data.assign(bytes.begin() + static_cast<ptrdiff_t>(at + 8),
                          bytes.begin() + static_cast<ptrdiff_t>(at + 8 + length));
        const uLong crc = crc32(0, &bytes[at + 4], static_cast<uInt>(4 + length));
        chunk.crcMatches = crc == LoadBigEndian(&bytes[at + 8 + length]);
        chunks.push_back(std::move(chunk));
        at += 12 + length;
    }
    return chunks;
}

bool InflateImageData(const std::vector<Chunk>& chunks, std::vector<uint8_t>& rows) {
    std::vector<uint8_t> stream;
    for (const Chunk& chunk : chunks) {
        if (chunk.type == "IDAT") stream.insert(stream.end(), chunk.data.begin(), chunk.data.end());
    }
    z_stream inflater{};
    if (inflateInit(&inflater) != Z_OK) return false;
    inflater.next_in = stream.data();
    inflater.avail_in = static_cast<uInt>(stream.size());
    rows.clear();
    uint8_t buffer[65536];
    int result = Z_OK;
    while (result == Z_OK) {
        inflater.next_out = buffer;
        inflater.avail_out = sizeof buffer;
        result = inflate(&inflater, Z_NO_FLUSH);
        rows.insert(rows.end(), buffer, buffer + (sizeof buffer - inflater.avail_out));
    }
    // The stream must end exactly where the image data does.
    const bool whole = result == Z_STREAM_END && inflater.avail_in == 0;
    inflateEnd(&inflater);
    return whole;
}
