/*
 * Pins down how untrusted JSON text is refused, comparing whole messages in most cases. The tests
 * cover the quoting of outside text, then the parser that limits nesting, string length and file
 * size, then the readers that check single fields. The quoting runs through all of them, because
 * parse and field errors show the offending input in its escaped and shortened form.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/BoundedJson.h"
#include "core/QuoteText.h"

namespace {

// Turns both outcomes into one comparable string: the message, or empty text when parsing
// succeeds. Another type of exception is not caught and fails the test.
std::string ErrorOf(const std::string& text, const core::JsonLimits& limits = {}) {
    try {
        core::ParseBoundedJson(text, "f.json", limits);
    } catch (const core::JsonTextError& e) {
        return e.what();
    }
    return "";
}

}  // namespace

// Valid UTF-8 stays as it is, while bytes that do not form a valid sequence are shown as \x and
// two capital hex digits. Long text is cut to 40 characters and followed by its full size, here 1
// << 20 = 1048576 bytes.
TEST(QuoteTextFaults, EscapesAndShortensOutsideText) {
    struct Case {
        std::string text;
        std::string quoted;
    } cases[] = {
        {"Pad 3", "\"Pad 3\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"line\nnext\t\x01\x7f", "\"line\\nnext\\t\\x01\\x7F\""},
        {"caf\xC3\xA9", "\"caf\xC3\xA9\""},       // UTF-8 is kept
        {"\xFF\xFE", "\"\\xFF\\xFE\""},           // not UTF-8
        {"\xC0\xAF", "\"\\xC0\\xAF\""},           // overlong '/'
        {"\xED\xA0\x80", "\"\\xED\\xA0\\x80\""},  // a surrogate
        {"\xE2\x82", "\"\\xE2\\x82\""},           // cut short
        {std::string(1 << 20, 'k'), "\"" + std::string(40, 'k') + "...\" (1048576 bytes)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.quoted);
        EXPECT_EQ(core::QuoteText(c.text), c.quoted);
    }
}

TEST(BoundedJsonFaults, RefusesHostileDocumentsWithTheFileAndThePlace) {
    struct Case {
        std::string name;
        std::string text;
        std::string message;
    } cases[] = {
        {"deep arrays", std::string(100000, '['),
         "f.json: line 1, column 65: nested deeper than 64 levels"},
        {"deep objects", "{\"a\":\n" + std::string(70, '{'),
         "f.json: line 2, column 64: nested deeper than 64 levels"},
        {"overflowing number", "{\"seconds\": 1e999}", "f.json: a number out of range: \"1e999\""},
        {"overflowing negative", "[-1e400]", "f.json: a number out of range: \"-1e400\""},
        {"binary bytes", "{\"k\": \"\xFF\xFE\"}",
         "f.json: line 1, column 8: not valid JSON: syntax error while parsing value - invalid "
         "string: ill-formed UTF-8 byte after \"{\\\"k\\\": \\\"\\xFF\""},
        {"truncated", "{\"a\": [1, 2",
         "f.json: line 1, column 12: not valid JSON: syntax error while parsing array - unexpected "
         "end of input; expected ']' after \"{\\\"a\\\": [1, 2\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ErrorOf(c.text), c.message);
    }
}

TEST(BoundedJsonFaults, BracketsInsideStringsDoNotCountAndLimitsHoldAtTheirEdge) {
    EXPECT_EQ(ErrorOf("[\"" + std::string(1000, '[') + "\"]"), "");
    EXPECT_EQ(ErrorOf(std::string(64, '[') + std::string(64, ']')), "");
    EXPECT_NE(ErrorOf(std::string(65, '[') + std::string(65, ']')), "");

    core::JsonLimits small;
    small.maxStringBytes = 8;
    small.maxTextBytes = 64;
    EXPECT_EQ(ErrorOf("[\"12345678\"]", small), "");
    // The escaped quote must not end the string, or the characters after it would escape the
    // length limit. Column 2 is where the string opens.
    EXPECT_EQ(ErrorOf("[\"\\\"" + std::string(20, 'x') + "\"]", small),
              "f.json: line 1, column 2: a string longer than 8 bytes");
    // 70 spaces and two brackets make 72 bytes.
    EXPECT_EQ(ErrorOf("[" + std::string(70, ' ') + "]", small),
              "f.json: 72 bytes, more than the 64 a file may hold");
}

// The range includes both ends, and 47.0 passes as a whole number. 4294967296 is 2^32 and would
// become 0 if cut to 32 bits; 18446744073709551615 would become -1 as a signed 64-bit value. Both
// must be refused and printed unchanged.
TEST(BoundedJsonFaults, FieldReadersNameTheFieldAndTheRange) {
    using nlohmann::json;
    struct Case {
        json value;
        std::string message;  // empty: accepted
    } ints[] = {
        {47, ""},
        {47.0, ""},
        {48, "\"id\" must be an integer within 0..47, got 48"},
        {-1, "\"id\" must be an integer within 0..47, got -1"},
        {4294967296LL, "\"id\" must be an integer within 0..47, got 4294967296"},
        {18446744073709551615ULL,
         "\"id\" must be an integer within 0..47, got 18446744073709551615"},
        {1e300, "\"id\" must be an integer within 0..47, got 1e+300"},
        {2.5, "\"id\" must be an integer within 0..47, got 2.5"},
        {"3", "\"id\" must be an integer within 0..47, got \"3\""},
    };
    for (const auto& c : ints) {
        SCOPED_TRACE(c.value.dump());
        try {
            EXPECT_EQ(core::IntegerIn(c.value, "id", 0, 47), 47);
            // Reached when nothing was thrown, so a row that expects a message fails here.
            EXPECT_EQ(c.message, "");
        } catch (const core::JsonFieldError& e) {
            EXPECT_EQ(e.what(), c.message);
        }
    }
    EXPECT_DOUBLE_EQ(core::NumberIn(0.5, "mix", 0, 1), 0.5);
    EXPECT_THROW(core::NumberIn(1.5, "mix", 0, 1), core::JsonFieldError);
    EXPECT_THROW(core::NumberIn(nullptr, "mix", 0, 1), core::JsonFieldError);
    try {
        core::StringOf(std::string(5000, 'x'), "label", 256);
        ADD_FAILURE() << "a long string passed";
    } catch (const core::JsonFieldError& e) {
        EXPECT_EQ(std::string(e.what()), "\"label\" must be at most 256 bytes, got \"" +
                                             std::string(40, 'x') + "...\" (5000 bytes)");
    }
}
