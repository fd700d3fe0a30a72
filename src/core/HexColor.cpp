/*
 * Drops a leading '#', checks the digit count, then turns each pair of hex digits into one float;
 * a bad prefix, length or digit gives nullopt, not a partial colour.
 */
#include "core/HexColor.h"

namespace core {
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

std::optional<std::array<float, 4>> ParseHexColor(std::string_view text, HashPrefix hash) {
    if (!text.empty() && text[0] == '#')
        text.remove_prefix(1);
    else if (hash == HashPrefix::Required)
        return std::nullopt;
    if (text.size() != 6 && text.size() != 8)
        return std::nullopt;
    std::array<float, 4> channels{1, 1, 1, 1};
    for (size_t i = 0; i < text.size() / 2; ++i) {
        const int hi = HexDigit(text[2 * i]);
        const int lo = HexDigit(text[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        // The first digit is the high one: "80" gives 8 * 16 + 0 = 128, about 0.502.
        channels[i] = static_cast<float>(hi * 16 + lo) / 255.0f;
    }
    return channels;
}

}  // namespace core
