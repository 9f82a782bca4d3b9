// SPDX-License-Identifier: MIT
// The settings file as any bytes: reading it never fails, it reads the
// value that the C library's scan of "NumSpheres=%d" finds (when that fits
// in 32 bits; otherwise none, and the setting keeps its value), the further
// settings stay within their ranges, and what was read is written out and
// read back unchanged, the further lines with it.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>

#include "saver/settings_file.h"
#include "tests/fuzz/require.h"
#include "tests/fuzz/scratch_directory.h"

namespace {

// What scanf makes of the file. It stops at a NUL byte where the reader
// reads on, but a NUL is neither the key, a blank, a sign nor a digit, so
// the two always stop at the same place. glibc's scanf gives the nearest
// 64-bit value for a longer number, which is no 32-bit one either.
std::optional<int32_t> Scanned(const std::string& bytes) {
    int64_t value = 0;
    if (std::sscanf(bytes.c_str(), "NumSpheres=%" SCNd64, &value) != 1) return std::nullopt;
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(value);
}

// Any value would do: what matters is that an unreadable file leaves it.
constexpr int32_t Untouched = -123456789;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::filesystem::path path = ScratchDirectory() / "glintor.cfg";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;

    SphereCountSetting = Untouched;
    const SaverOptions options = ReadSettingsFile(path);
    const std::optional<int32_t> expected = Scanned(bytes);
    Require(SphereCountSetting == expected.value_or(Untouched), "the value scanf reads");
    Require(options.threads <= MaxThreadsSetting && options.holdSeconds <= MaxHoldSetting,
            "the further settings within their ranges");
    if (!expected) return 0;

    Require(WriteSettingsFile(path), "the value written");
    SphereCountSetting = Untouched;
    const SaverOptions reread = ReadSettingsFile(path);
    Require(SphereCountSetting == *expected, "the value written reads back");
    Require(reread == options, "the further lines kept by a save");
    return 0;
}
