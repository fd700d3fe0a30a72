#pragma once
// The name a user gives an imported kit, and the label (and folder name) made from it.
// A name is checked before anything is read: 1 to 32 characters of ASCII letters, digits,
// spaces and - _ ' & ( ) . , !, with a letter or digit, no space at either end. The label
// is "user-" and the name's letters and digits in lower case, runs of anything else as one
// '-' ("My Kit (2)" -> "user-my-kit-2"), so it is never a path and never a shipped kit's.

#include <string>
#include <string_view>

namespace kits {

class KitName {
  public:
    static constexpr size_t kMaxLength = 32;
    static constexpr std::string_view kLabelPrefix = "user-";

    // Empty when the name is fine, else why not (for the user: names the rule broken).
    static std::string Problem(std::string_view name);
    // The label of a checked name.
    static std::string LabelOf(std::string_view name);
    // True for a label LabelOf can make: "user-" then lower-case letters and digits in runs
    // joined by single '-'. Labels from outside (a command line, a folder) are checked
    // with it before they name a folder.
    static bool IsImportedLabel(std::string_view label);
};

}  // namespace kits
