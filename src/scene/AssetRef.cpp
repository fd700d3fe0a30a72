/*
 * Holds one process-wide resolver that all references share; lookups yield null until one is
 * installed.
 */
#include "scene/AssetRef.h"

namespace scene {

namespace {
AssetRef::Resolver& TheResolver() {
    // Built on first use, so it is ready even during static initialisation.
    static AssetRef::Resolver resolver;
    return resolver;
}
}  // namespace

void AssetRef::SetResolver(Resolver resolver) {
    TheResolver() = std::move(resolver);
}

bool AssetRef::HasResolver() {
    return static_cast<bool>(TheResolver());
}

std::shared_ptr<const void> AssetRef::Resolve(const std::string& key, std::type_index type) {
    auto& resolver = TheResolver();
    if (!resolver)
        return nullptr;
    return resolver(key, type);
}

}  // namespace scene
