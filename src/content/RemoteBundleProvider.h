#pragma once
// Remote storage provider of binary assets (samples and images) located on the remote
// storage.

#include "content/RemoteProvider.h"

namespace content {

class RemoteBundleProvider : public RemoteProvider {
  public:
    RemoteBundleProvider(std::shared_ptr<const RemoteStorageSettings> settings,
                         std::shared_ptr<const std::atomic<bool>> backendReady)
        : RemoteProvider("remote bundles", std::move(settings), std::move(backendReady)) {}

  protected:
    bool Claims(const CatalogEntry& entry) const override;
};

}  // namespace content
