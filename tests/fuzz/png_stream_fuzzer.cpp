// SPDX-License-Identifier: MIT
// The streaming PNG encoder on images of any size and content, with any
// number of compressing threads and any part size, fed the rows a frame
// gives it, one too few or some too many: a whole image decodes with libpng,
// without a complaint, to exactly the pixels that went in, one IDAT chunk a
// part; an image short of a row leaves no file at all.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "tests/fuzz/require.h"
#include "tests/fuzz/scratch_directory.h"
#include "tests/tools/render/png_reading.h"
#include "tools/render/png_file.h"
#include "tools/render/png_stream.h"
#include "tools/render/render_tool_options.h"

namespace {

namespace fs = std::filesystem;

// Enough for rows as wide as the tool makes them, and parts enough to go
// round the ring of parts many times; small enough for hundreds of images a
// second (a part costs tens of microseconds, as many parts as rows would
// cost a second).
constexpr uint32_t MaxPixels = 1 << 15;
constexpr uint32_t MaxParts = 64;

struct Picture {
    uint32_t width = 1;
    uint32_t height = 1;
    unsigned threads = 0;
    size_t partBytes = PartBytes;
    // The rows the frame hands over, which may differ from the height.
    uint32_t rowsGiven = 1;
    std::vector<uint32_t> pixels;
};

// The pixels repeat the input's remaining bytes, top bytes and all, so that
// the image holds the long repeats that reach back across parts.
Picture PictureOf(FuzzedDataProvider& input) {
    Picture picture;
    picture.width = input.ConsumeIntegralInRange<uint32_t>(1, MaxImageSide);
    picture.height = input.ConsumeIntegralInRange<uint32_t>(
        1, std::clamp(MaxPixels / picture.width, 1u, MaxImageSide));
    picture.threads = input.ConsumeIntegralInRange<unsigned>(0, 4);
    const int scale = input.ConsumeIntegralInRange<int>(0, 19);
    const size_t rowBytes = 1 + size_t{picture.width} * 3;
    const size_t fewestRows = (picture.height + MaxParts - 1) / MaxParts;
    picture.partBytes = std::max(input.ConsumeIntegralInRange<size_t>(1, size_t{1} << scale),
                                 fewestRows * rowBytes);
    picture.rowsGiven = picture.height + input.ConsumeIntegralInRange<uint32_t>(0, 3) - 1;
    const std::vector<uint8_t> bytes = input.ConsumeRemainingBytes<uint8_t>();
    picture.pixels.resize(size_t{picture.width} * picture.height);
    std::vector<uint8_t> repeated;
    const size_t wanted = picture.pixels.size() * sizeof(uint32_t);
    while (!bytes.empty() && repeated.size() < wanted) {
        repeated.insert(repeated.end(), bytes.begin(), bytes.end());
    }
    if (!repeated.empty()) std::memcpy(picture.pixels.data(), repeated.data(), wanted);
    return picture;
}

std::vector<uint8_t> Rgb(const std::vector<uint32_t>& pixels) {
    std::vector<uint8_t> rgb(pixels.size() * 3);
    for (size_t i = 0; i < pixels.size(); ++i) {
        rgb[i * 3] = static_cast<uint8_t>(pixels[i] >> 16);
        rgb[i * 3 + 1] = static_cast<uint8_t>(pixels[i] >> 8);
        rgb[i * 3 + 2] = static_cast<uint8_t>(pixels[i]);
    }
    return rgb;
}

size_t FilesIn(const fs::path& directory) {
    return static_cast<size_t>(
        std::distance(fs::directory_iterator(directory), fs::directory_iterator()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const Picture picture = PictureOf(input);
    const fs::path path = ScratchDirectory() / "image.png";

    PngFile file;
    std::string error;
    Require(file.Create(path.string(), error), "a file created");
    bool finished = false;
    {
        PngStream png(file, picture.width, picture.height, picture.threads, picture.partBytes);
        Require(png.Start(error), "the file's start written");
        const uint32_t* row = picture.pixels.data();
        for (uint32_t y = 0; y < picture.rowsGiven; ++y) {
            png.AddRow(row);
            // Rows beyond the last repeat it: they are to be ignored.
            if (y + 1 < picture.height) row += picture.width;
        }
        finished = png.Finish(error);
    }
    if (picture.rowsGiven < picture.height) {
        Require(!finished, "a missing row reported");
        Require(FilesIn(ScratchDirectory()) == 0, "no file left without its last row");
        return 0;
    }
    Require(finished, "a whole image finished");
    Require(FilesIn(ScratchDirectory()) == 1, "the file alone, under its name");

    Image image;
    Require(Decode(path, image) && image.problems.empty(), "libpng reads it without a complaint");
    Require(image.width == picture.width && image.height == picture.height, "the size given");
    Require(image.rgb == Rgb(picture.pixels), "the pixels given");
    const std::vector<Chunk> chunks = ReadChunks(path);
    const size_t rowBytes = 1 + size_t{picture.width} * 3;
    const size_t rowsPerPart = std::max<size_t>(1, picture.partBytes / rowBytes);
    Require(chunks.size() == (picture.height + rowsPerPart - 1) / rowsPerPart + 2,
            "one IDAT chunk a part");
    std::vector<uint8_t> rows;
    Require(InflateImageData(chunks, rows) && rows.size() == rowBytes * picture.height,
            "one zlib stream of every row, and nothing after it");
    fs::remove(path);
    return 0;
}
