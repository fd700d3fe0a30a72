#pragma once
// Resolves the scene files' asset references ({"asset": "key"}) for the app. Pictures
// (gfx::Image) come from the builtin images or the content catalogue's image assets;
// other asset types are resolved by handlers that later layers add. Installed as the
// scene::AssetRef resolver at start-up.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>

namespace app {

class AssetResolver {
  public:
    // A handler returns the asset, or null when it does not know the key or type.
    using Handler =
        std::function<std::shared_ptr<const void>(const std::string& key, std::type_index)>;

    // Installs the resolver with the content directory to read catalog.json from.
    static void Install(const std::filesystem::path& contentDir);
    // Adds a handler, asked before the built-in ones.
    static void AddHandler(Handler handler);

    // The resolver itself: throws std::runtime_error naming the key when an image key is
    // unknown or its file cannot be read; null for types nobody handles.
    static std::shared_ptr<const void> Resolve(const std::string& key, std::type_index type);
};

}  // namespace app
