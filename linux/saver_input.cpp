// SPDX-License-Identifier: MIT
#include "linux/saver_input.h"

#include <cstdint>

#include "core/util/number_parse.h"

namespace {

// Far beyond any display.
constexpr unsigned HighestDpi = 9600;

}  // namespace

std::optional<unsigned> ResourceDpi(std::string_view resources) {
    constexpr std::string_view Name = "Xft.dpi:";
    while (!resources.empty()) {
        const size_t end = resources.find('\n');
        std::string_view line = resources.substr(0, end);
        resources = end == std::string_view::npos ? std::string_view() : resources.substr(end + 1);
        if (!line.starts_with(Name)) continue;
        line.remove_prefix(Name.size());
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        // Desktops write whole numbers, some with a fraction ("144.0").
        const std::string_view whole = line.substr(0, line.find('.'));
        const auto dpi = ParseWholeNumber(whole.substr(0, 6), HighestDpi);
        if (!dpi || whole.size() > 6 || *dpi == 0) return std::nullopt;
        return static_cast<unsigned>(*dpi);
    }
    return std::nullopt;
}

bool PointerWatch::MovedFar(int x, int y) {
    if (!started) {
        started = true;
        firstX = x;
        firstY = y;
        return false;
    }
    return MovedBeyondSlack(int64_t{x} - firstX, int64_t{y} - firstY, slack);
}
