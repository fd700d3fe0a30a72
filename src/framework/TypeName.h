#pragma once
// Readable names of C++ types for logs and file names: the full name ("settings::Intent")
// and the short name without namespaces ("Intent").

#include <string>
#include <typeindex>
#include <typeinfo>

namespace framework {

std::string FullTypeName(std::type_index type);
std::string ShortTypeName(std::type_index type);

template <class T>
std::string FullTypeName() {
    return FullTypeName(std::type_index(typeid(T)));
}
template <class T>
std::string ShortTypeName() {
    return ShortTypeName(std::type_index(typeid(T)));
}

}  // namespace framework
