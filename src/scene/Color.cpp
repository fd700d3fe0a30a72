/*
 * Converts colours to and from hex text and blends them. Both parsing entry points share one
 * parser and differ only in how they report malformed text.
 */
#include "scene/Color.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "core/HexColor.h"

namespace scene {

std::optional<Color> Color::TryParseHex(std::string_view text) {
    const auto c = core::ParseHexColor(text);
    if (!c)
        return std::nullopt;
    return Color{(*c)[0], (*c)[1], (*c)[2], (*c)[3]};
}

Color Color::FromHex(std::string_view text) {
    auto c = TryParseHex(text);
    if (!c)
        throw std::invalid_argument("bad colour \"" + std::string(text) +
                                    "\" (expected #RRGGBB or #RRGGBBAA)");
    return *c;
}

std::string Color::ToHex() const {
    // Rounds to the nearest step: 0.5 becomes 127.5 + 0.5 = 128, written 80. Clamping keeps each
    // channel at two digits.
    auto byte = [](float v) { return static_cast<int>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    // '#', eight digits and the terminator fill exactly 10 bytes.
    char buf[10];
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X%02X", byte(r), byte(g), byte(b), byte(a));
    return buf;
}

Color Color::Lerp(const Color& from, const Color& to, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return {from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t,
            from.b + (to.b - from.b) * t, from.a + (to.a - from.a) * t};
}

}  // namespace scene
