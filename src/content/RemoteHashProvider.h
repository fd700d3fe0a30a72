#pragma once
// Remote storage provider of content hashes (.hash documents holding a hex SHA-256)
// located on the remote storage; anything else is refused and never cached.

#include "content/RemoteProvider.h"

namespace content {

class RemoteHashProvider : public RemoteProvider {
  public:
    RemoteHashProvider(std::shared_ptr<const RemoteStorageSettings> settings,
                       std::shared_ptr<const std::atomic<bool>> backendReady)
        : RemoteProvider("remote hashes", std::move(settings), std::move(backendReady)) {}

  protected:
    bool Claims(const CatalogEntry& entry) const override;
    void Validate(const Bytes& data) const override;
};

}  // namespace content
