/*
 * Converts colours between hex text and floats, leaving the parsing to core::ParseHexColor.
 */
#include "settings/RgbaColor.h"

#include <cmath>
#include <cstdio>

#include "core/HexColor.h"

namespace settings {

std::optional<RgbaColor> RgbaColor::FromHex(std::string_view text) {
    const auto c = core::ParseHexColor(text);
    if (!c)
        return std::nullopt;
    return RgbaColor{(*c)[0], (*c)[1], (*c)[2], (*c)[3]};
}

std::string RgbaColor::ToHex() const {
    // Clamping first keeps each channel to two digits; 0.5 gives 127.5, rounded to 128, written
    // "80".
    auto byte = [](float v) {
        return static_cast<int>(std::lround(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255.0f));
    };
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X%02X", byte(r), byte(g), byte(b), byte(a));
    return buf;
}

}  // namespace settings
