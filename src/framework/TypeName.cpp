/*
 * Turns run-time type information into readable names; the short form is cut from the full one.
 */
#include "framework/TypeName.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace framework {

std::string FullTypeName(std::type_index type) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    // Falls back to the raw name, so callers still get some text.
    if (status != 0 || !demangled)
        return type.name();
    return demangled.get();
}

// "game::Box<a::B>" gives "Box<a::B>": the "::" inside the brackets is met at depth 1 and does not
// move start.
std::string ShortTypeName(std::type_index type) {
    std::string full = FullTypeName(type);
    // The last "::" outside template arguments starts the short name.
    int depth = 0;
    size_t start = 0;
    for (size_t i = 0; i < full.size(); ++i) {
        char c = full[i];
        if (c == '<' || c == '(')
            ++depth;
        else if (c == '>' || c == ')')
            --depth;
        else if (depth == 0 && c == ':' && i + 1 < full.size() && full[i + 1] == ':') {
            start = i + 2;
            ++i;
        }
    }
    return full.substr(start);
}

}  // namespace framework
