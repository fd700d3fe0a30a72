/*
 * Converts colours between hex text and float channels and blends them. FromHex is the throwing
 * wrapper round TryFromHex, which leaves the parsing to core::ParseHexColor.
 */
#include "gfx/Color.h"

#include <stdexcept>
#include <string>

#include "core/HexColor.h"

namespace gfx {

bool Color::TryFromHex(std::string_view hex, Color* out) {
    const auto c = core::ParseHexColor(hex, core::HashPrefix::Optional);
    if (!c)
        return false;
    *out = Color{(*c)[0], (*c)[1], (*c)[2], (*c)[3]};
    return true;
}

Color Color::FromHex(std::string_view hex) {
    Color c;
    if (!TryFromHex(hex, &c))
        throw std::invalid_argument("bad colour \"" + std::string(hex) +
                                    "\" (expected #RRGGBB or #RRGGBBAA)");
    return c;
}

// The returned view points into the caller's buffer, so it is valid no longer than that buffer.
// The tenth byte holds a terminating zero outside the view.
std::string_view Color::ToHex(char (&buffer)[10]) const {
    static const char* digits = "0123456789ABCDEF";
    buffer[0] = '#';
    const float channels[4] = {r, g, b, a};
    for (int i = 0; i < 4; ++i) {
        // Clamping keeps the byte in 0..255, and so both digit indexes in range. Adding 0.5 rounds
        // to nearest: 0.5 gives 128, written as "80".
        float v = channels[i] < 0 ? 0 : (channels[i] > 1 ? 1 : channels[i]);
        int byte = static_cast<int>(v * 255.0f + 0.5f);
        buffer[1 + 2 * i] = digits[byte >> 4];
        buffer[2 + 2 * i] = digits[byte & 15];
    }
    buffer[9] = 0;
    return std::string_view(buffer, 9);
}

// t is not clamped, so values outside 0..1 extrapolate past the end colours.
Color Color::Lerp(const Color& from, const Color& to, float t) {
    return Color{from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t,
                 from.b + (to.b - from.b) * t, from.a + (to.a - from.a) * t};
}

}  // namespace gfx
