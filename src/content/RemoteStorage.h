#pragma once
// The remote content storage: its three resource providers (bundles, catalogues,
// hashes) and the location-id transform that turns "remote://<path>" into an address
// under the remote base URL. Connect() plugs them into a loader the way start-up does.

#include <atomic>
#include <memory>
#include <string>

#include "content/AddressableConfig.h"
#include "content/RemoteProvider.h"

namespace content {

class Addressables;

class RemoteStorage {
  public:
    // Takes the base URL (empty: file://<contentDir>/remote), the cache directory and the
    // time-outs from the config. Throws ContentError when the base is not an http, https
    // or file URL.
    explicit RemoteStorage(const AddressableConfig& config);

    // The storage back-end is set up: from now on the providers may download.
    void SetBackendReady();
    bool IsBackendReady() const { return _ready->load(); }

    const std::string& BaseUrl() const { return _settings->baseUrl; }

    std::shared_ptr<ResourceProvider> BundleProvider() const { return _bundles; }
    std::shared_ptr<ResourceProvider> CatalogProvider() const { return _catalogs; }
    std::shared_ptr<ResourceProvider> HashProvider() const { return _hashes; }

    // "remote://<path>" -> "<base>/<path, percent-encoded>"; any other id unchanged. A
    // remote path that is not a safe relative path is left as it is, so no provider can
    // fetch it.
    std::string TransformLocation(const std::string& id) const;

    // Marks the back-end ready, adds the bundle, catalogue and hash providers to the
    // loader in that order, and installs TransformLocation after the loader's current
    // transform (which runs first; ours has the last word).
    void Connect(Addressables& loader);

  private:
    std::shared_ptr<RemoteStorageSettings> _settings;
    std::shared_ptr<std::atomic<bool>> _ready;
    std::shared_ptr<ResourceProvider> _bundles;
    std::shared_ptr<ResourceProvider> _catalogs;
    std::shared_ptr<ResourceProvider> _hashes;
};

}  // namespace content
