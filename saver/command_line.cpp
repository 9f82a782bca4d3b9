// SPDX-License-Identifier: MIT
// Parsing the screen saver's command line.
#include "saver/command_line.h"

#include <cstdint>
#include <string_view>

#include "core/util/number_parse.h"

namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

bool EndsWord(wchar_t c) { return c == L'\0' || IsBlank(c); }

const wchar_t* SkipBlanks(const wchar_t* s) {
    while (IsBlank(*s)) ++s;
    return s;
}

const wchar_t* SkipWord(const wchar_t* s) {
    while (!EndsWord(*s)) ++s;
    return s;
}

// A quoted program path runs to the closing quote, blanks and all (to the
// end of the line when the quote is never closed); what follows the quote
// starts the arguments. An unquoted path is taken word by word: its pieces
// are not switches.
const wchar_t* SkipQuotedProgram(const wchar_t* s) {
    s = SkipBlanks(s);
    if (*s != L'"') return s;
    for (++s; *s != L'\0'; ++s) {
        if (*s == L'"') return s + 1;
    }
    return s;
}

wchar_t Lower(wchar_t c) {
    return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

bool IsSwitch(const wchar_t* word) {
    if (word[0] != L'/' && word[0] != L'-') return false;
    const wchar_t letter = Lower(word[1]);
    if (letter != L's' && letter != L'p' && letter != L'c' && letter != L'a') return false;
    return EndsWord(word[2]) || word[2] == L':';
}

// The decimal window handle after a switch letter, as ":1234", " 1234" or
// ": 1234"; 0 when there is none, it is not all digits or it does not fit.
uintptr_t ParseWindow(const wchar_t* s) {
    s = SkipBlanks(s);
    if (*s == L':') s = SkipBlanks(s + 1);
    const std::wstring_view word(s, static_cast<size_t>(SkipWord(s) - s));
    return static_cast<uintptr_t>(ParseWholeNumber(word, UINTPTR_MAX).value_or(0));
}

SaverCommand CommandOfSwitch(const wchar_t* word) {
    const uintptr_t window = ParseWindow(word + 2);
    switch (Lower(word[1])) {
        case L's':
            return {SaverMode::Saver, 0, false};
        case L'p':
            return {window != 0 ? SaverMode::Preview : SaverMode::None, window, false};
        case L'c':
            return {SaverMode::Configure, window, window == 0};
        default:
            // The password change of Windows 9x: Windows NT keeps the
            // password itself and never asks a saver for it.
            return {SaverMode::None, 0, false};
    }
}

}  // namespace

SaverCommand ParseCommandLine(const wchar_t* commandLine) {
    for (const wchar_t* s = SkipBlanks(SkipQuotedProgram(commandLine)); *s != L'\0';
         s = SkipBlanks(SkipWord(s))) {
        if (IsSwitch(s)) return CommandOfSwitch(s);
    }
    return {SaverMode::Configure, 0, false};
}
