#pragma once
// Serves assets whose location is a path relative to the content directory, counting
// the bytes read as progress and checking size and SHA-256.

#include <filesystem>

#include "content/ResourceProvider.h"

namespace content {

class LocalFileProvider : public ResourceProvider {
  public:
    explicit LocalFileProvider(std::filesystem::path contentDir);

    std::string Name() const override { return "local files"; }
    bool CanProvide(const CatalogEntry& entry, const std::string& internalId) const override;
    Bytes Provide(const ProvideRequest& request) override;

    // The checked path of a local id; throws ContentError when it would leave the
    // content directory.
    std::filesystem::path PathOf(const std::string& internalId) const;

  private:
    std::filesystem::path _contentDir;
};

}  // namespace content
