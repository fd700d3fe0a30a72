/*
 * Converts asset kinds to and from their catalogue names and answers label and location questions
 * about one entry, all by exact, case-sensitive comparison.
 */
#include "content/CatalogEntry.h"

#include <algorithm>

namespace content {

const char* AssetKindName(AssetKind kind) {
    switch (kind) {
        case AssetKind::Bytes:
            return "bytes";
        case AssetKind::Image:
            return "image";
        case AssetKind::Prefab:
            return "prefab";
        case AssetKind::Settings:
            return "settings";
    }
    return "bytes";
}

// Must accept each name AssetKindName returns; anything else, such as "Image", gives nullopt.
std::optional<AssetKind> ParseAssetKind(std::string_view name) {
    if (name == "bytes")
        return AssetKind::Bytes;
    if (name == "image")
        return AssetKind::Image;
    if (name == "prefab")
        return AssetKind::Prefab;
    if (name == "settings")
        return AssetKind::Settings;
    return std::nullopt;
}

bool CatalogEntry::IsRemote() const {
    return location.starts_with(kRemoteScheme);
}

std::string CatalogEntry::RelativePath() const {
    if (IsRemote())
        return location.substr(kRemoteScheme.size());
    return location;
}

bool CatalogEntry::HasLabel(std::string_view label) const {
    return std::find(labels.begin(), labels.end(), label) != labels.end();
}

}  // namespace content
