#pragma once
// An RGBA colour with float channels in 0..1 (straight, not premultiplied alpha).

#include <string_view>

namespace gfx {

struct Color {
    float r = 1, g = 1, b = 1, a = 1;

    // Parses "#RRGGBB" or "#RRGGBBAA" (the '#' is optional); throws std::invalid_argument
    // on anything else.
    static Color FromHex(std::string_view hex);
    // Parses like FromHex; returns false (and leaves *out alone) on bad text.
    static bool TryFromHex(std::string_view hex, Color* out);
    // "#RRGGBBAA".
    std::string_view ToHex(char (&buffer)[10]) const;

    Color WithAlpha(float alpha) const { return Color{r, g, b, alpha}; }
    Color MultipliedAlpha(float factor) const { return Color{r, g, b, a * factor}; }
    static Color Lerp(const Color& from, const Color& to, float t);

    bool operator==(const Color&) const = default;
};

}  // namespace gfx
