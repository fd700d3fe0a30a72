#pragma once
// Remote storage provider of JSON documents (catalogues and other .json assets) located
// on the remote storage; a body that is not valid JSON is refused and never cached.

#include "content/RemoteProvider.h"

namespace content {

class RemoteCatalogProvider : public RemoteProvider {
  public:
    RemoteCatalogProvider(std::shared_ptr<const RemoteStorageSettings> settings,
                          std::shared_ptr<const std::atomic<bool>> backendReady)
        : RemoteProvider("remote catalogues", std::move(settings), std::move(backendReady)) {}

  protected:
    bool Claims(const CatalogEntry& entry) const override;
    void Validate(const Bytes& data) const override;
};

}  // namespace content
