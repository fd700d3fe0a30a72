/*
 * Turns "#RRGGBB" or "#RRGGBBAA" text into four float channels and back, mapping byte 255 to 1.0;
 * malformed text gives an empty optional, and writing uses the eight-digit form whatever was
 * parsed.
 */
#include "screens/RgbaColor.h"

#include <cmath>
#include <cstdio>

namespace screens {
namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<RgbaColor> RgbaColor::FromHex(std::string_view text) {
    if (text.empty() || text[0] != '#' || (text.size() != 7 && text.size() != 9))
        return std::nullopt;
    // Six digits run the loop three times, so alpha keeps this 1.
    float channels[4] = {1, 1, 1, 1};
    for (size_t i = 0; i < (text.size() - 1) / 2; ++i) {
        int hi = HexDigit(text[1 + 2 * i]);
        int lo = HexDigit(text[2 + 2 * i]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        channels[i] = static_cast<float>(hi * 16 + lo) / 255.0f;
    }
    return RgbaColor{channels[0], channels[1], channels[2], channels[3]};
}

std::string RgbaColor::ToHex() const {
    auto byte = [](float v) {
        // Clamped before scaling, then rounded: 0.5 gives 127.5, hence 128, written as 80.
        return static_cast<int>(std::lround(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255.0f));
    };
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X%02X", byte(r), byte(g), byte(b), byte(a));
    return buf;
}

}  // namespace screens
