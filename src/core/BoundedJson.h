#pragma once
// Reading JSON that comes from outside (files, downloads, replies) with limits: a
// document nested too deeply, a string or a text too long, or a number that overflows is
// refused with one clear message naming the source, the place and the limit, before any
// tree is built (nlohmann's tree and its destruction recurse once per level). The field
// readers check a number's type and range and say which range.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace core {

struct JsonLimits {
    int maxDepth = 64;                // nested arrays and objects
    size_t maxStringBytes = 1 << 20;  // one string (or key)
    size_t maxTextBytes = 64u << 20;  // the whole document
};

// What ParseBoundedJson throws: "<source>: line 3, column 7: <what went wrong>".
class JsonTextError : public std::runtime_error {
  public:
    JsonTextError(std::string_view source, std::string detail)
        : std::runtime_error(std::string(source) + ": " + detail), _detail(std::move(detail)) {}
    // The message without the source ("line 3, column 7: ...").
    const std::string& Detail() const { return _detail; }

  private:
    std::string _detail;
};

// Parses text; throws JsonTextError naming `source` when it is not valid JSON or breaks
// one of the limits.
nlohmann::json ParseBoundedJson(std::string_view text, std::string_view source,
                                const JsonLimits& limits = {});

// nlohmann's message for a parse error without its own prefix and without the raw bytes it
// quotes ("syntax error while parsing value - invalid literal"): for SAX readers of their own.
std::string JsonErrorReason(const std::string& what);

// What the field readers throw: "<field> must be ... within lo..hi, got <value>"; the
// caller adds the file and the place.
class JsonFieldError : public std::invalid_argument {
  public:
    using std::invalid_argument::invalid_argument;
};

// A finite number within lo..hi.
double NumberIn(const nlohmann::json& v, std::string_view field, double lo, double hi);
// An integer (a whole number written with or without a fraction) within lo..hi.
int64_t IntegerIn(const nlohmann::json& v, std::string_view field, int64_t lo, int64_t hi);
// A string of at most maxBytes bytes.
std::string StringOf(const nlohmann::json& v, std::string_view field, size_t maxBytes);

// "lo..hi" as the messages write ranges.
std::string RangeText(double lo, double hi);

}  // namespace core
