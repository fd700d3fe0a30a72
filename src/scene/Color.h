#pragma once
// A colour as the scene files author it: r, g, b, a floats in 0..1, written "#RRGGBB" or
// "#RRGGBBAA". The ui layer converts it to its drawing colour.

#include <optional>
#include <string>
#include <string_view>

namespace scene {

struct Color {
    float r = 1;
    float g = 1;
    float b = 1;
    float a = 1;

    // Parses "#RRGGBB" or "#RRGGBBAA" (the '#' is required, hex digits in either case).
    static std::optional<Color> TryParseHex(std::string_view text);
    // Like TryParseHex; throws std::invalid_argument naming the text when it is malformed.
    static Color FromHex(std::string_view text);
    // "#RRGGBBAA", upper case.
    std::string ToHex() const;

    // Component-wise linear interpolation, t clamped to 0..1.
    static Color Lerp(const Color& from, const Color& to, float t);

    bool operator==(const Color&) const = default;
};

}  // namespace scene
