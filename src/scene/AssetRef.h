#pragma once
// AssetRef: a reference to an addressable asset by key, as authored ({"asset": "key"}).
// The scene layer does not load assets: Get<T>() asks the resolver the app installs
// (content layer) on first use and keeps the result.

#include <functional>
#include <memory>
#include <string>
#include <typeindex>

namespace scene {

class AssetRef {
  public:
    // Returns the asset of that key as the requested type (the pointer must really point
    // to a T for type T), null when it has none; throws when the key is unknown.
    using Resolver =
        std::function<std::shared_ptr<const void>(const std::string& key, std::type_index type)>;
    static void SetResolver(Resolver resolver);
    static bool HasResolver();

    AssetRef() = default;
    explicit AssetRef(std::string key) : _key(std::move(key)) {}
    // A reference that already holds its value (code-made, no key needed).
    template <class T>
    static AssetRef FromValue(std::shared_ptr<const T> value, std::string key = {}) {
        AssetRef r(std::move(key));
        r._cached = std::move(value);
        r._cachedType = std::type_index(typeid(T));
        return r;
    }

    const std::string& Key() const { return _key; }
    bool Empty() const { return _key.empty() && !_cached; }

    // The asset, resolved once per reference (and re-resolved if asked as another type).
    // Null for an empty reference or without a resolver.
    template <class T>
    std::shared_ptr<const T> Get() const {
        const std::type_index type(typeid(T));
        if (!_cached || _cachedType != type) {
            if (_key.empty())
                return nullptr;
            _cached = Resolve(_key, type);
            _cachedType = type;
        }
        return std::static_pointer_cast<const T>(_cached);
    }

    bool operator==(const AssetRef& o) const { return _key == o._key; }

  private:
    static std::shared_ptr<const void> Resolve(const std::string& key, std::type_index type);

    std::string _key;
    mutable std::shared_ptr<const void> _cached;
    mutable std::type_index _cachedType{typeid(void)};
};

}  // namespace scene
