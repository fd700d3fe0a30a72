#pragma once
// A source of asset bytes for the addressable loader: the local content directory or a
// remote storage. The loader asks its providers in the order they were added and uses
// the first that claims an asset's location id (the location after the transforms).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "content/CatalogEntry.h"

namespace content {

using Bytes = std::vector<uint8_t>;
using BytesPtr = std::shared_ptr<const Bytes>;

struct ProvideRequest {
    CatalogEntry entry;
    // The location after the loader's location transform.
    std::string internalId;
    // Called on the providing thread with the number of bytes obtained so far.
    std::function<void(uint64_t)> progress;
    // False once the loader is gone: a long transfer stops early.
    std::function<bool()> keepGoing;
};

class ResourceProvider {
  public:
    virtual ~ResourceProvider() = default;

    virtual std::string Name() const = 0;
    // Main thread.
    virtual bool CanProvide(const CatalogEntry& entry, const std::string& internalId) const = 0;
    // Worker thread: the asset's bytes, verified against the catalogue's size and SHA-256.
    // Throws (ContentError) with a reason that names what failed; leaves nothing behind.
    virtual Bytes Provide(const ProvideRequest& request) = 0;
    // Remote providers run through the loader's download queue (a few at a time).
    virtual bool IsRemote() const { return false; }

    // Throws ContentError unless data has the entry's size and SHA-256.
    static void Verify(const CatalogEntry& entry, const uint8_t* data, size_t size);
    static void VerifyDigest(const CatalogEntry& entry, uint64_t size, const std::string& sha256);
};

}  // namespace content
