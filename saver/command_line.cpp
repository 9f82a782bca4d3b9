// Parsing the screen saver's command line.
#include "saver/command_line.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

const char* SkipBlanks(const char* s) {
    while (IsBlank(*s)) ++s;
    return s;
}

// A decimal window handle; 0 when there is none or it does not fit.
uintptr_t ParseWindow(const char* s) {
    s = SkipBlanks(s);
    if (*s == ':') s = SkipBlanks(s + 1);
    uintptr_t value = 0;
    for (; *s >= '0' && *s <= '9'; ++s) {
        const auto digit = static_cast<uintptr_t>(*s - '0');
        if (value > (UINTPTR_MAX - digit) / 10) return 0;
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace

SaverCommand ParseCommandLine(const char* arguments) {
    const char* s = SkipBlanks(arguments);
    if (*s == '\0') return {SaverMode::Configure, 0};
    if (*s == '/' || *s == '-') ++s;
    switch (*s) {
        case 's':
        case 'S':
            return {SaverMode::Saver, 0};
        case 'p':
        case 'P': {
            const uintptr_t window = ParseWindow(s + 1);
            return {window != 0 ? SaverMode::Preview : SaverMode::None, window};
        }
        case 'c':
        case 'C':
            return {SaverMode::Configure, ParseWindow(s + 1)};
        default:
            return {SaverMode::None, 0};
    }
}
