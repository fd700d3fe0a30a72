#pragma once
// The extras handed from one scene to the next (registered in the ToolBox); the chosen
// preset travels under EXTRA_META as a PresetMetaPtr.

#include <any>
#include <map>
#include <stdexcept>
#include <string>

namespace settings {

// GetExtra of a key that is not there.
class IntentKeyNotFound : public std::out_of_range {
  public:
    using std::out_of_range::out_of_range;
};

class Intent {
  public:
    static constexpr const char* EXTRA_META = "preset_meta";

    // Adds the pair and gives this Intent; a key already present is refused
    // (std::invalid_argument).
    Intent& PutExtra(const std::string& key, std::any value);
    // The value under key; IntentKeyNotFound("my intent gonna wrong") when it is absent.
    const std::any& GetExtra(const std::string& key) const;
    // The value under key as a T (std::bad_any_cast when it holds another type).
    template <class T>
    T GetExtraAs(const std::string& key) const {
        return std::any_cast<T>(GetExtra(key));
    }

    std::map<std::string, std::any> args;
};

}  // namespace settings
