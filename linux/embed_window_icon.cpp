// SPDX-License-Identifier: MIT
// A build step: decodes the committed icon PNGs and writes them as a C++
// source of ARGB pixels, so that glintor can hand its window manager the
// very icon the desktop shows, without reading files or linking a PNG
// library at run time. It reads what scripts/make-icons.sh writes: 8-bit
// RGB or RGBA, not interlaced; anything else fails the build.
//
//   embed_window_icon OUTPUT.cpp ICON.png...
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Icon {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> argb;
};

uint32_t BigEndian(const uint8_t* bytes) {
    return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 |
           uint32_t{bytes[3]};
}

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The PNG filters' predictor of the Paeth kind.
uint8_t Paeth(int left, int up, int upLeft) {
    const int estimate = left + up - upLeft;
    const int toLeft = std::abs(estimate - left);
    const int toUp = std::abs(estimate - up);
    const int toUpLeft = std::abs(estimate - upLeft);
    if (toLeft <= toUp && toLeft <= toUpLeft) return static_cast<uint8_t>(left);
    return static_cast<uint8_t>(toUp <= toUpLeft ? up : upLeft);
}

// What a row's filter predicts a byte from: the bytes to its left, above it
// and above its left one.
int Predicted(uint8_t filter, int left, int up, int upLeft) {
    switch (filter) {
        case 0:
            return 0;
        case 1:
            return left;
        case 2:
            return up;
        case 3:
            return (left + up) / 2;
        case 4:
            return Paeth(left, up, upLeft);
        default:
            throw std::runtime_error("unknown row filter");
    }
}

// Undoes each row's filter in place; `rows` holds each row's filter byte
// and then its bytes.
void Unfilter(std::vector<uint8_t>& rows, size_t stride, size_t channels, uint32_t height) {
    std::vector<uint8_t> previous(stride, 0);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t filter = rows[y * (stride + 1)];
        uint8_t* line = &rows[y * (stride + 1) + 1];
        for (size_t i = 0; i < stride; ++i) {
            const int left = i >= channels ? line[i - channels] : 0;
            const int up = previous[i];
            const int upLeft = i >= channels ? previous[i - channels] : 0;
            line[i] = static_cast<uint8_t>(line[i] + Predicted(filter, left, up, upLeft));
        }
        previous.assign(line, line + stride);
    }
}

Icon Decode(const std::string& path) {
    const std::vector<uint8_t> file = ReadFile(path);
    static const uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (file.size() < 8 || !std::equal(signature, signature + 8, file.begin())) {
        throw std::runtime_error(path + " is not a PNG file");
    }
    Icon icon;
    size_t channels = 0;
    std::vector<uint8_t> compressed;
    for (size_t at = 8; at + 12 <= file.size();) {
        const uint32_t length = BigEndian(&file[at]);
        if (length > file.size() - at - 12) throw std::runtime_error(path + " is cut short");
        const std::string type(file.begin() + static_cast<ptrdiff_t>(at) + 4,
                               file.begin() + static_cast<ptrdiff_t>(at) + 8);
        const uint8_t* data = &file[at + 8];
        if (crc32(crc32(0, &file[at + 4], 4), data, length) != BigEndian(data + length)) {
            throw std::runtime_error(path + ": chunk " + type + " is damaged");
        }
        if (type == "IHDR" && length == 13) {
            icon.width = BigEndian(data);
            icon.height = BigEndian(data + 4);
            const bool rgb = data[9] == 2;
            const bool rgba = data[9] == 6;
            if (data[8] != 8 || !(rgb || rgba) || data[12] != 0) {
                throw std::runtime_error(path + " is not 8-bit RGB or RGBA without interlacing");
            }
            channels = rgb ? 3 : 4;
        } else if (type == "IDAT") {
            compressed.insert(compressed.end(), data, data + length);
        }
        at += 12 + size_t{length};
    }
    if (channels == 0 || icon.width == 0 || icon.height == 0 || icon.width > 1024 ||
        icon.height > 1024) {
        throw std::runtime_error(path + " has no image header of an icon's size");
    }
    const size_t stride = icon.width * channels;
    std::vector<uint8_t> rows((stride + 1) * icon.height);
    uLongf size = rows.size();
    if (uncompress(rows.data(), &size, compressed.data(), compressed.size()) != Z_OK ||
        size != rows.size()) {
        throw std::runtime_error(path + ": the image data does not inflate to its rows");
    }
    Unfilter(rows, stride, channels, icon.height);
    for (uint32_t y = 0; y < icon.height; ++y) {
        const uint8_t* pixel = &rows[y * (stride + 1) + 1];
        for (uint32_t x = 0; x < icon.width; ++x, pixel += channels) {
            const uint32_t alpha = channels == 4 ? pixel[3] : 0xff;
            icon.argb.push_back(alpha << 24 | uint32_t{pixel[0]} << 16 | uint32_t{pixel[1]} << 8 |
                                pixel[2]);
        }
    }
    return icon;
}

std::string Source(const std::vector<Icon>& icons) {
    std::ostringstream out;
    out << "// Made by embed_window_icon from icons/hicolor at build time.\n"
           "#include \"linux/window_icon.h\"\n\nnamespace {\n";
    for (size_t i = 0; i < icons.size(); ++i) {
        out << "\nconstexpr uint32_t Pixels" << i << "[] = {";
        for (size_t p = 0; p < icons[i].argb.size(); ++p) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%08x,", icons[i].argb[p]);
            out << (p % 8 == 0 ? "\n    " : " ") << hex;
        }
        out << "\n};\n";
    }
    out << "\nconstexpr WindowIconImage Images[] = {\n";
    for (size_t i = 0; i < icons.size(); ++i) {
        out << "    {" << icons[i].width << ", " << icons[i].height << ", Pixels" << i << "},\n";
    }
    out << "};\n\n}  // namespace\n\n"
           "std::span<const WindowIconImage> WindowIconImages() { return Images; }\n";
    return out.str();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: embed_window_icon OUTPUT.cpp ICON.png...\n", stderr);
        return 2;
    }
    try {
        std::vector<Icon> icons;
        for (int i = 2; i < argc; ++i) icons.push_back(Decode(argv[i]));
        std::ofstream output(argv[1], std::ios::binary);
        output << Source(icons);
        if (!output.flush()) throw std::runtime_error(std::string("cannot write ") + argv[1]);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "embed_window_icon: %s\n", failure.what());
        return 1;
    }
    return 0;
}
