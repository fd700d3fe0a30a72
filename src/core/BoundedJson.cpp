/*
 * Parses outside JSON in stages, from cheap to costly: total size, then a flat scan for depth and
 * string length, then nlohmann's parser. Failures in the text end as a JsonTextError, with a line
 * and column where the position is known. The field readers work afterwards on single parsed
 * values and throw JsonFieldError with the allowed range or type and the value found.
 */
#include "core/BoundedJson.h"

#include <cmath>

#include <fmt/format.h>

#include "core/QuoteText.h"

namespace core {
namespace {

// Both count from 1, and columns count bytes, not characters.
struct Place {
    size_t line = 1, column = 1;
};

Place PlaceOf(std::string_view text, size_t byte) {
    Place p;
    for (size_t i = 0; i < byte && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++p.line;
            p.column = 1;
        } else {
            ++p.column;
        }
    }
    return p;
}

[[noreturn]] void Fail(std::string_view source, std::string_view text, size_t byte,
                       const std::string& what) {
    const Place p = PlaceOf(text, byte);
    throw JsonTextError(source, fmt::format("line {}, column {}: {}", p.line, p.column, what));
}

// One linear pass over the raw text that checks nesting and string lengths, so a hostile
// document never reaches the tree builder. Malformed text is left to the parser.
void CheckShape(std::string_view text, std::string_view source, const JsonLimits& limits) {
    int depth = 0;
    bool inString = false;
    size_t stringStart = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                // Skips the escaped character, so the quote in \" does not close the string.
                ++i;
            } else if (c == '"') {
                inString = false;
            }
            // Length is counted in raw bytes after the opening quote, with escapes as written.
            // With a limit of 3, "abc" passes and "abcd" fails at its fourth letter. The error
            // points at the opening quote, where the string is easiest to find.
            if (inString && i - stringStart > limits.maxStringBytes)
                Fail(source, text, stringStart,
                     fmt::format("a string longer than {} bytes", limits.maxStringBytes));
            continue;
        }
        if (c == '"') {
            inString = true;
            stringStart = i;
        } else if (c == '[' || c == '{') {
            // With a limit of 64, the 64th open level passes and the 65th fails.
            if (++depth > limits.maxDepth)
                Fail(source, text, i, fmt::format("nested deeper than {} levels", limits.maxDepth));
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;  // a stray closer is the parser's error to report
        }
    }
}

std::string NearText(std::string_view text, size_t byte) {
    // Takes up to 24 bytes ending at the given position: for byte 30, bytes 6 to 29. A position
    // past the end is clamped, so substr stays in range.
    const size_t end = std::min(byte, text.size());
    const size_t begin = end > 24 ? end - 24 : 0;
    return QuoteText(text.substr(begin, end - begin), 24);
}

// nlohmann's message is "[json.exception.parse_error.101] parse error at line 1, column 5:
// syntax error while parsing value - invalid literal; last read: '<raw bytes>'": keep the
// reason, drop its own place and the raw bytes.
}  // namespace

std::string JsonErrorReason(const std::string& what) {
    std::string r = what;
    // The order of these cuts matters: the bracketed prefix must go first, since the next test
    // expects "parse error" at the very start. The first ": " then ends the parser's own line and
    // column.
    if (const auto close = r.find("] "); close != std::string::npos && r[0] == '[')
        r.erase(0, close + 2);
    if (const auto colon = r.find(": ");
        r.rfind("parse error", 0) == 0 && colon != std::string::npos)
        r.erase(0, colon + 2);
    if (const auto last = r.find("; last read:"); last != std::string::npos)
        r.erase(last);
    // The overflow message quotes the number, so it is replaced whole.
    if (r.rfind("number overflow", 0) == 0)
        r = "a number out of range";
    return r;
}

namespace {

std::string ValueText(const nlohmann::json& v) {
    // Strings are quoted through QuoteText and plain values printed, but arrays and objects are
    // only named, since dumping them could make a message huge.
    if (v.is_string())
        return QuoteText(v.get_ref<const std::string&>());
    if (v.is_number() || v.is_boolean() || v.is_null())
        return v.dump();
    return v.is_array() ? "an array" : "an object";
}

std::string Number(double x) {
    return fmt::format("{}", x);
}

}  // namespace

std::string RangeText(double lo, double hi) {
    return Number(lo) + ".." + Number(hi);
}

nlohmann::json ParseBoundedJson(std::string_view text, std::string_view source,
                                const JsonLimits& limits) {
    // Tested before the scan, so an oversized text costs no pass over it. A text of exactly the
    // limit is accepted.
    if (text.size() > limits.maxTextBytes)
        throw JsonTextError(source, fmt::format("{} bytes, more than the {} a file may hold",
                                                text.size(), limits.maxTextBytes));
    CheckShape(text, source, limits);
    try {
        return nlohmann::json::parse(text.begin(), text.end());
    } catch (const nlohmann::json::parse_error& e) {
        // The parser's byte counts from 1 and PlaceOf takes an offset from 0: byte 5 on the first
        // line becomes offset 4, column 5. NearText gets the uncut count, so its excerpt includes
        // the last byte read.
        Fail(source, text, e.byte > 0 ? e.byte - 1 : 0,
             "not valid JSON: " + JsonErrorReason(e.what()) + " after " + NearText(text, e.byte));
    } catch (const nlohmann::json::out_of_range& e) {
        // The one out_of_range the parser throws: a number too large for a double.
        std::string token = e.what();
        // The message quotes the number in apostrophes: from '1e999' the token is 1e999. With
        // fewer than two apostrophes the token stays empty.
        const auto open = token.find('\'');
        const auto close = token.rfind('\'');
        token = open != std::string::npos && close > open ? token.substr(open + 1, close - open - 1)
                                                          : std::string();
        throw JsonTextError(source, "a number out of range: " + QuoteText(token, 24));
    }
}

double NumberIn(const nlohmann::json& v, std::string_view field, double lo, double hi) {
    // The type is tested before get, which would throw nlohmann's own type error on a non-number.
    // Both bounds are inclusive.
    const double x = v.is_number() ? v.get<double>() : NAN;
    if (!v.is_number() || !std::isfinite(x) || x < lo || x > hi)
        throw JsonFieldError(fmt::format("\"{}\" must be a number within {}, got {}", field,
                                         RangeText(lo, hi), ValueText(v)));
    return x;
}

int64_t IntegerIn(const nlohmann::json& v, std::string_view field, int64_t lo, int64_t hi) {
    bool ok = false;
    int64_t x = 0;
    // Must come before the integer test, because nlohmann's is_number_integer is true for unsigned
    // values too. A value above INT64_MAX is refused here; a plain cast would turn
    // 18446744073709551615 into -1.
    if (v.is_number_unsigned()) {
        const uint64_t u = v.get<uint64_t>();
        ok = u <= static_cast<uint64_t>(INT64_MAX);
        x = ok ? static_cast<int64_t>(u) : 0;
    } else if (v.is_number_integer()) {
        x = v.get<int64_t>();
        ok = true;
    } else if (v.is_number_float()) {
        // 3.0 and 1e3 count as integers, 3.5 does not. The range is checked before the cast, which
        // is undefined for a double that does not fit.
        const double d = v.get<double>();
        // 2^63 is the first double past int64's range.
        ok = std::isfinite(d) && d == std::floor(d) && d >= -9.2233720368547758e18 &&
             d < 9.2233720368547758e18;
        x = ok ? static_cast<int64_t>(d) : 0;
    }
    // For other types ok stays false, so the placeholder 0 in x is refused even where 0 lies
    // within the range.
    if (!ok || x < lo || x > hi)
        throw JsonFieldError(fmt::format("\"{}\" must be an integer within {}..{}, got {}", field,
                                         lo, hi, ValueText(v)));
    return x;
}

std::string StringOf(const nlohmann::json& v, std::string_view field, size_t maxBytes) {
    if (!v.is_string())
        throw JsonFieldError(fmt::format("\"{}\" must be a string, got {}", field, ValueText(v)));
    // A reference, so an overlong string is refused without being copied. The size is that of the
    // decoded text in bytes: "é" in UTF-8 counts as 2.
    const auto& s = v.get_ref<const std::string&>();
    if (s.size() > maxBytes)
        throw JsonFieldError(
            fmt::format("\"{}\" must be at most {} bytes, got {}", field, maxBytes, QuoteText(s)));
    return s;
}

}  // namespace core
