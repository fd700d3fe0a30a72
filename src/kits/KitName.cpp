/*
 * Checks a kit's name, turns it into a label and recognises labels of that form. LabelOf does no
 * checking itself, so Problem has to accept the name first; what LabelOf then makes passes
 * IsImportedLabel.
 */
#include "kits/KitName.h"

#include <algorithm>
#include <cctype>

namespace kits {

namespace {

bool IsAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

constexpr std::string_view kPunctuation = " -_'&().,!";

}  // namespace

std::string KitName::Problem(std::string_view name) {
    if (name.empty())
        return "the kit needs a name";
    if (name.size() > kMaxLength)
        return "a kit's name has at most " + std::to_string(kMaxLength) + " characters (this one " +
               std::to_string(name.size()) + ")";
    for (char c : name)
        if (!IsAlnum(c) && kPunctuation.find(c) == std::string_view::npos)
            return "a kit's name may use ASCII letters, digits, spaces and - _ ' & ( ) . , ! "
                   "only";
    // Without this a name such as "!!" would pass and its label would be the bare prefix.
    if (std::none_of(name.begin(), name.end(), IsAlnum))
        return "a kit's name needs a letter or a digit";
    if (name.front() == ' ' || name.back() == ' ')
        return "a kit's name may not start or end with a space";
    return "";
}

std::string KitName::LabelOf(std::string_view name) {
    std::string label(kLabelPrefix);
    bool gap = false;
    for (char c : name) {
        if (IsAlnum(c)) {
            // A gap is written only between two letters or digits, so "(My) Kit!" gives
            // "user-my-kit" with no '-' at either end.
            if (gap && label.size() > kLabelPrefix.size())
                label += '-';
            gap = false;
            label += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        } else {
            gap = true;
        }
    }
    return label;
}

bool KitName::IsImportedLabel(std::string_view label) {
    // A '-' stands for at least one dropped character, so the part after the prefix is never
    // longer than the name and kMaxLength bounds it too.
    if (label.size() <= kLabelPrefix.size() || label.size() > kLabelPrefix.size() + kMaxLength ||
        label.substr(0, kLabelPrefix.size()) != kLabelPrefix)
        return false;
    std::string_view rest = label.substr(kLabelPrefix.size());
    if (rest.front() == '-' || rest.back() == '-' || rest.find("--") != std::string_view::npos)
        return false;
    return std::all_of(rest.begin(), rest.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    });
}

}  // namespace kits
