#pragma once
// Names of parameterised test cases made from free text. gtest accepts only letters,
// digits and underscores; without a name a case is known by its index and CTest shows its
// parameter as a byte dump (pointer bytes included, so the name changes between builds).

#include <cctype>
#include <string>
#include <string_view>

namespace testsupport {

// Letters and digits are kept; every other run of characters starts a new capitalised
// word: "unknown field" -> "UnknownField", "https://a.b" -> "HttpsAB".
inline std::string ParamName(std::string_view text) {
    std::string out;
    bool startWord = true;
    for (unsigned char c : text) {
        if (!std::isalnum(c)) {
            startWord = true;
            continue;
        }
        out += startWord ? static_cast<char>(std::toupper(c)) : static_cast<char>(c);
        startWord = false;
    }
    return out.empty() ? "Empty" : out;
}

}  // namespace testsupport
