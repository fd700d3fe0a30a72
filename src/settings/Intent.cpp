/*
 * Keeps a scene's extras in a map and turns a repeated or absent key into an exception, rather
 * than overwriting or returning an empty value.
 */
#include "settings/Intent.h"

namespace settings {

Intent& Intent::PutExtra(const std::string& key, std::any value) {
    // try_emplace leaves the first value untouched when the key exists.
    auto [it, inserted] = args.try_emplace(key, std::move(value));
    (void)it;
    if (!inserted)
        throw std::invalid_argument("An item with the same key has already been added. Key: " +
                                    key);
    return *this;
}

const std::any& Intent::GetExtra(const std::string& key) const {
    auto it = args.find(key);
    if (it == args.end())
        throw IntentKeyNotFound("my intent gonna wrong");
    return it->second;
}

}  // namespace settings
