#pragma once
// One asset of the content catalogue: its key, kind, labels, where it lives, and the
// size and SHA-256 its bytes must have.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace content {

enum class AssetKind { Bytes, Image, Prefab, Settings };

// "bytes", "image", "prefab", "settings".
const char* AssetKindName(AssetKind kind);
std::optional<AssetKind> ParseAssetKind(std::string_view name);

struct CatalogEntry {
    std::string key;
    AssetKind kind = AssetKind::Bytes;
    std::vector<std::string> labels;
    // Relative to the content directory, or "remote://<relative path>".
    std::string location;
    uint64_t size = 0;
    std::string sha256;  // 64 lower-case hex digits
    // The folder a local location is relative to: empty for the content directory, an
    // imported kit's folder for the entries of its catalogue (KitCatalogs).
    std::string baseDir;

    bool IsRemote() const;
    // The path part of a remote location ("presets/lofi/x.ogg" for
    // "remote://presets/lofi/x.ogg"); the location itself when local.
    std::string RelativePath() const;
    bool HasLabel(std::string_view label) const;
};

inline constexpr std::string_view kRemoteScheme = "remote://";

}  // namespace content
