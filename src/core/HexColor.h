#pragma once
// Parses colours written "#RRGGBB" or "#RRGGBBAA" (hex digits in either case) into RGBA
// channels 0..1; a missing alpha is 1. One parser for scene files, settings and rich text.

#include <array>
#include <optional>
#include <string_view>

namespace core {

enum class HashPrefix { Required, Optional };

std::optional<std::array<float, 4>> ParseHexColor(std::string_view text,
                                                  HashPrefix hash = HashPrefix::Required);

}  // namespace core
