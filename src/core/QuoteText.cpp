/*
 * Turns raw bytes into printable text, one character at a time: an escape or a whole valid UTF-8
 * sequence. Both public text functions go through Escape, which asks Utf8SequenceLength what may
 * be copied unchanged; a byte that starts no valid sequence is escaped alone and scanning resumes
 * at the next one.
 */
#include "core/QuoteText.h"

#include <cstdio>

namespace core {

size_t Utf8SequenceLength(std::string_view text) {
    if (text.empty())
        return 0;
    const auto b = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = b(0);
    if (lead < 0x80)
        return 1;
    size_t n = 0;
    unsigned min = 0, cp = 0;
    // The lead byte gives the length, the first payload bits and the smallest code point that
    // needs that length. The min check below catches overlong forms: C0 80 decodes to 0, which is
    // under 0x80.
    if ((lead & 0xE0) == 0xC0) {
        n = 2, min = 0x80, cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        n = 3, min = 0x800, cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        n = 4, min = 0x10000, cp = lead & 0x07;
    } else {
        return 0;
    }
    if (text.size() < n)
        return 0;
    for (size_t i = 1; i < n; ++i) {
        if ((b(i) & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        cp = (cp << 6) | (b(i) & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

namespace {

std::string Escape(std::string_view text, size_t maxChars, bool quoted) {
    std::string out = quoted ? "\"" : "";
    size_t chars = 0, i = 0;
    char hex[8];
    while (i < text.size() && chars < maxChars) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (quoted && (c == '"' || c == '\\')) {
            out += '\\';
            out += static_cast<char>(c);
            ++i;
        } else if (c == '\n') {
            out += "\\n";
            ++i;
        } else if (c == '\t') {
            out += "\\t";
            ++i;
        } else if (c < 0x20 || c == 0x7F) {
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
            ++i;
        } else if (const size_t n = Utf8SequenceLength(text.substr(i)); n > 0) {
            out.append(text.substr(i, n));
            i += n;
        } else {
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
            ++i;
        }
        // An escape counts as one character, so output can exceed maxChars: 40 control bytes
        // written as \x01 take 160.
        ++chars;
    }
    if (i < text.size())
        out += "...";
    if (quoted)
        out += '"';
    if (i < text.size())
        out += " (" + std::to_string(text.size()) + " bytes)";
    return out;
}

}  // namespace

std::string QuoteText(std::string_view text, size_t maxChars) {
    return Escape(text, maxChars, true);
}

std::string ShortenText(std::string_view text, size_t maxChars) {
    return Escape(text, maxChars, false);
}

}  // namespace core
