#pragma once
// One link of the consent dialogs: the text shown, the address opened, and whether it is
// listed at all.

#include <string>

namespace settings {

struct Link {
    std::string Label;
    std::string Url;
    bool Active = true;
    bool operator==(const Link&) const = default;
};

}  // namespace settings
