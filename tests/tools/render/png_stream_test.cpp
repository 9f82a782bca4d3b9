// SPDX-License-Identifier: MIT
// The streaming PNG encoder: whatever the size, the number of compressing
// threads and the number of parts, libpng reads the file without complaint
// and gets back exactly the pixels that went in; failures leave no file.
#include "tools/render/png_stream.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/tools/render/png_reading.h"
#include "tools/render/png_file.h"

namespace {

namespace fs = std::filesystem;

// Rows of noise between smooth stretches and flat runs, so that parts hold
// both what compresses well and what does not, with every byte value.
std::vector<uint32_t> Pixels(uint32_t width, uint32_t height) {
    std::vector<uint32_t> pixels(size_t{width} * height);
    uint32_t state = 12345;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            const uint32_t band = (x / 7 + y / 5) % 3;
            const uint32_t smooth = (x * 3 + y) & 0xff;
            pixels[size_t{y} * width + x] = band == 0 ? state >> 8
                                            : band == 1
                                                ? smooth << 16 | (255 - smooth) << 8 | y % 256
                                                : 0x00ff8000u;
        }
    }
    return pixels;
}

std::vector<uint8_t> Rgb(const std::vector<uint32_t>& pixels) {
    std::vector<uint8_t> rgb;
    for (uint32_t pixel : pixels) {
        rgb.push_back(static_cast<uint8_t>(pixel >> 16));
        rgb.push_back(static_cast<uint8_t>(pixel >> 8));
        rgb.push_back(static_cast<uint8_t>(pixel));
    }
    return rgb;
}

class PngStreamTest : public testing::Test {
  protected:
    void SetUp() override {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        directory = fs::temp_directory_path() /
                    ("glintor-png-" + std::to_string(::getpid()) + "-" + info->name());
        fs::remove_all(directory);
        fs::create_directories(directory);
    }
    void TearDown() override { fs::remove_all(directory); }

    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(directory)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    fs::path directory;
};

TEST_F(PngStreamTest, DecodesToThePixelsThatWentIn) {
    struct Case {
        uint32_t width;
        uint32_t height;
    };
    // One pixel; one column and one row; several parts of narrow rows;
    // rows far longer than a part's dictionary; parts of one row each.
    const std::vector<Case> sizes = {{1, 1},     {1, 700},    {900, 1},  {64, 48},
                                     {97, 2000}, {16384, 12}, {50000, 3}};
    for (const Case& size : sizes) {
        for (unsigned threads : {0u, 1u, 4u}) {
            SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) + ", " +
                         std::to_string(threads) + " threads");
            const fs::path path = directory / "image.png";
            const std::vector<uint32_t> pixels = Pixels(size.width, size.height);
            PngFile file;
            std::string error;
            ASSERT_TRUE(file.Create(path.string(), error)) << error;
            {
                PngStream png(file, size.width, size.height, threads);
                ASSERT_TRUE(png.Start(error)) << error;
                for (uint32_t y = 0; y < size.height; ++y) {
                    png.AddRow(pixels.data() + size_t{y} * size.width);
                }
                ASSERT_TRUE(png.Finish(error)) << error;
            }

            Image image;
            ASSERT_TRUE(Decode(path, image));
            EXPECT_EQ(image.problems, std::vector<std::string>{});
            EXPECT_EQ(image.width, size.width);
            EXPECT_EQ(image.height, size.height);
            EXPECT_TRUE(image.rgb == Rgb(pixels)) << "decoded pixels differ";

            // One IDAT chunk per part, between the header and the end, each
            // with its CRC, holding one zlib stream with nothing after it.
            const std::vector<Chunk> chunks = ReadChunks(path);
            const size_t rowBytes = 1 + size_t{size.width} * 3;
            const size_t rowsPerPart = std::max<size_t>(1, PartBytes / rowBytes);
            const size_t parts = (size.height + rowsPerPart - 1) / rowsPerPart;
            ASSERT_EQ(chunks.size(), parts + 2);
            EXPECT_EQ(chunks.front().type, "IHDR");
            EXPECT_EQ(chunks.back().type, "IEND");
            for (const Chunk& chunk : chunks) {
                EXPECT_TRUE(chunk.crcMatches) << chunk.type;
                if (&chunk != &chunks.front() && &chunk != &chunks.back()) {
                    EXPECT_EQ(chunk.type, "IDAT");
                }
            }
            std::vector<uint8_t> rows;
            EXPECT_TRUE(InflateImageData(chunks, rows));
            EXPECT_EQ(rows.size(), rowBytes * size.height);
            EXPECT_EQ(Files(), std::vector<std::string>{"image.png"});
            fs::remove(path);
        }
    }
}

// A frame that ended early is no image: nothing is left under either name.
TEST_F(PngStreamTest, MissingRowsLeaveNoFile) {
    for (unsigned threads : {0u, 3u}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        const std::vector<uint32_t> pixels = Pixels(300, 2000);
        PngFile file;
        std::string error;
        ASSERT_TRUE(file.Create((directory / "image.png").string(), error)) << error;
        PngStream png(file, 300, 2000, threads);
        ASSERT_TRUE(png.Start(error)) << error;
        for (uint32_t y = 0; y < 1999; ++y) png.AddRow(pixels.data() + size_t{y} * 300);
        EXPECT_FALSE(png.Finish(error));
        EXPECT_NE(error.find("missing rows"), std::string::npos) << error;
        EXPECT_EQ(Files(), std::vector<std::string>{});
    }
}

}  // namespace
