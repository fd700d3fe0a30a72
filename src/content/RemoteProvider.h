#pragma once
// The common part of the remote storage providers: serves a remote asset from the
// content cache when it holds it, otherwise downloads it from its address (the location
// after the remote storage's transform) over libcurl into the cache, verified. Download
// failures are DownloadErrors that say whether a retry may help.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "content/ContentCache.h"
#include "content/ResourceProvider.h"

namespace content {

struct RemoteStorageSettings {
    std::string baseUrl;  // http, https or file URL
    std::filesystem::path cacheDir;
    int connectTimeoutMs = 10000;
    int totalTimeoutMs = 120000;
    int stallTimeoutMs = 5000;
    uint64_t minBytesPerSecond = 512;
};

class RemoteProvider : public ResourceProvider {
  public:
    RemoteProvider(std::string name, std::shared_ptr<const RemoteStorageSettings> settings,
                   std::shared_ptr<const std::atomic<bool>> backendReady);

    std::string Name() const override { return _name; }
    bool CanProvide(const CatalogEntry& entry, const std::string& internalId) const override;
    Bytes Provide(const ProvideRequest& request) override;
    bool IsRemote() const override { return true; }

  protected:
    // Which remote entries this provider serves.
    virtual bool Claims(const CatalogEntry& entry) const = 0;
    // A check of the body beyond size and hash before it is cached; throws ContentError.
    virtual void Validate(const Bytes&) const {}

  private:
    std::string _name;
    std::shared_ptr<const RemoteStorageSettings> _settings;
    std::shared_ptr<const std::atomic<bool>> _backendReady;
    ContentCache _cache;
};

}  // namespace content
