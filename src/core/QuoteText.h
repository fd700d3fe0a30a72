#pragma once
// Quotes outside text (a name, a key, a value read from a file or a reply) for an error
// message or a log line: shortened to a few dozen characters, with control bytes, quotes,
// backslashes and bytes that are not UTF-8 written as escapes, so a megabyte-long key or
// binary garbage never reaches the terminal as it is.

#include <cstddef>
#include <string>
#include <string_view>

namespace core {

// "\"text\"", or "\"first characters...\" (N bytes)" when longer than maxChars characters.
std::string QuoteText(std::string_view text, size_t maxChars = 40);

// The same without the quotes and leaving quotes and backslashes as they are: for text that
// is already quoted, such as a JSON value's dump.
std::string ShortenText(std::string_view text, size_t maxChars = 40);

// Length in bytes of the valid UTF-8 sequence at the start of text, or 0 when it is not one
// (overlong forms, surrogates and code points above U+10FFFF are not).
size_t Utf8SequenceLength(std::string_view text);

}  // namespace core
