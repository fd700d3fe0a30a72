#pragma once
// Outside text (addresses, server replies, library messages that echo them) made safe for
// a log line: bytes outside printable ASCII escaped, the length capped.

#include <cstddef>
#include <string>
#include <string_view>

namespace os {

class LogText {
  public:
    static constexpr size_t kDefaultMax = 160;

    // Printable ASCII kept, backslash, tab, CR and LF written as \\ \t \r \n, every other
    // byte as \xNN; beyond max characters of output the rest is dropped and
    // "... (<n> bytes)" appended, n being the length of the original text.
    static std::string Escaped(std::string_view text, size_t max = kDefaultMax);
    // Escaped(text) in double quotes, with '"' escaped as well.
    static std::string Quoted(std::string_view text, size_t max = kDefaultMax);
};

}  // namespace os
