#pragma once
// A colour of the settings assets: RGBA as four floats in 0..1, written "#RRGGBB" or
// "#RRGGBBAA" in JSON.

#include <optional>
#include <string>
#include <string_view>

namespace settings {

struct RgbaColor {
    float r = 1, g = 1, b = 1, a = 1;

    // Null when the text is not "#RRGGBB" or "#RRGGBBAA".
    static std::optional<RgbaColor> FromHex(std::string_view text);
    std::string ToHex() const;  // "#RRGGBBAA"
    bool operator==(const RgbaColor&) const = default;
};

}  // namespace settings
