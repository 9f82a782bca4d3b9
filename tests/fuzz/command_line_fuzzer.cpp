// SPDX-License-Identifier: MIT
// The saver's command line as any text (the input read as UTF-8, other
// bytes as they are, and turned into UTF-16 units as Windows hands the line
// out): the command is always a consistent one, the same however its
// switch is spelt, and the same wherever the program path ends, quoted or
// with blanks.
#include <cstdint>
#include <string>

#include "saver/command_line.h"
#include "tests/fuzz/require.h"

namespace {

// The code point of the sequence at `at`, which it steps past; a byte that
// starts no well-formed sequence stands for itself.
uint32_t NextCodePoint(const uint8_t* data, size_t size, size_t& at) {
    const uint8_t lead = data[at++];
    const size_t length = lead >= 0xf0 && lead < 0xf5   ? 4
                          : lead >= 0xe0 && lead < 0xf0 ? 3
                          : lead >= 0xc2 && lead < 0xe0 ? 2
                                                        : 1;
    if (length == 1 || size - (at - 1) < length) return lead;
    uint32_t code = lead & (0x7fu >> length);
    for (size_t i = 0; i + 1 < length; ++i) {
        if ((data[at + i] & 0xc0) != 0x80) return lead;
        code = code << 6 | (data[at + i] & 0x3fu);
    }
    if (code > 0x10ffff) return lead;
    at += length - 1;
    return code;
}

std::wstring Utf16(const uint8_t* data, size_t size) {
    std::wstring line;
    for (size_t at = 0; at < size;) {
        const uint32_t code = NextCodePoint(data, size, at);
        if (code > 0xffff) {
            line.push_back(static_cast<wchar_t>(0xd800 + ((code - 0x10000) >> 10)));
            line.push_back(static_cast<wchar_t>(0xdc00 + ((code - 0x10000) & 0x3ff)));
        } else {
            line.push_back(static_cast<wchar_t>(code));
        }
    }
    return line;
}

bool Consistent(const SaverCommand& command) {
    switch (command.mode) {
        case SaverMode::Preview:
            return command.window != 0 && !command.ownedByForeground;
        case SaverMode::Configure:
            return !(command.ownedByForeground && command.window != 0);
        case SaverMode::Saver:
        case SaverMode::None:
            return command.window == 0 && !command.ownedByForeground;
    }
    return false;
}

bool Same(const SaverCommand& a, const SaverCommand& b) {
    return a.mode == b.mode && a.window == b.window && a.ownedByForeground == b.ownedByForeground;
}

// The line with every '/' a '-' and every ASCII letter in the other case,
// which means the same: '-' stands for '/', and letters are in either case.
std::wstring Respelt(std::wstring line) {
    for (wchar_t& c : line) {
        if (c == L'/') {
            c = L'-';
        } else if (c >= L'a' && c <= L'z') {
            c = static_cast<wchar_t>(c - L'a' + L'A');
        } else if (c >= L'A' && c <= L'Z') {
            c = static_cast<wchar_t>(c - L'A' + L'a');
        }
    }
    return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The line ends at its first NUL, as a C string does.
    const std::wstring line = Utf16(data, size);
    const SaverCommand command = ParseCommandLine(line.c_str());
    Require(Consistent(command), "a mode with the window and owner it can have");
    Require(Same(ParseCommandLine(Respelt(line).c_str()), command),
            "the same with '-' for '/' and letters in the other case");

    // Taken as the arguments after a program path, the line means the same;
    // unless it starts with a quote, which would then no longer open a
    // quoted program path.
    const size_t first = line.find_first_not_of(L" \t");
    if (first != std::wstring::npos && line[first] == L'"') return 0;
    const std::wstring quoted = L"\"C:\\Program Files\\Glintor\\GlintorSaver.scr\" " + line;
    const std::wstring unquoted = L"C:\\Program Files\\Glintor\\GlintorSaver.scr " + line;
    Require(Same(ParseCommandLine(quoted.c_str()), command),
            "the same after a quoted program path");
    Require(Same(ParseCommandLine(unquoted.c_str()), command),
            "the same after a program path with blanks");
    return 0;
}
