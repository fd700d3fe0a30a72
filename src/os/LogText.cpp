/*
 * Turns raw bytes into a capped, printable string in one pass: each input byte becomes a piece of
 * one to four characters, appended only if it fits whole. Both public methods share this loop and
 * differ only in the handling of double quotes.
 */
#include "os/LogText.h"

namespace os {
namespace {

std::string Escape(std::string_view text, size_t max, bool quote) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(std::min(text.size(), max) + 16);
    size_t used = 0;
    for (; used < text.size(); ++used) {
        const auto c = static_cast<unsigned char>(text[used]);
        char piece[4];
        size_t n = 0;
        if (c == '\\' || (quote && c == '"')) {
            piece[n++] = '\\';
            piece[n++] = static_cast<char>(c);
        } else if (c == '\n' || c == '\r' || c == '\t') {
            piece[n++] = '\\';
            piece[n++] = c == '\n' ? 'n' : c == '\r' ? 'r' : 't';
        } else if (c >= 0x20 && c < 0x7f) {
            piece[n++] = static_cast<char>(c);
        } else {
            piece[n++] = '\\';
            piece[n++] = 'x';
            piece[n++] = kHex[c >> 4];
            piece[n++] = kHex[c & 15];
        }
        // An escape is never split: with max 5, "ab" followed by byte 0x01 stops at "ab", since 2
        // + 4 exceeds 5.
        if (out.size() + n > max)
            break;
        out.append(piece, n);
    }
    if (quote)
        out = '"' + out + '"';
    // The closing quote and this suffix come on top of max: Quoted("abcdef", 3) gives "abc"... (6
    // bytes).
    if (used < text.size())
        out += "... (" + std::to_string(text.size()) + " bytes)";
    return out;
}

}  // namespace

std::string LogText::Escaped(std::string_view text, size_t max) {
    return Escape(text, max, false);
}

std::string LogText::Quoted(std::string_view text, size_t max) {
    return Escape(text, max, true);
}

}  // namespace os
