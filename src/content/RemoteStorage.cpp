/*
 * Builds one settings object and one ready flag, shares both with the three providers, and
 * rewrites remote ids into addresses under the base URL. The constructor checks the base before it
 * creates a provider, so a refused config leaves nothing half built. The flag starts false and is
 * raised by SetBackendReady, which Connect calls before it registers the providers and chains the
 * transform.
 */
#include "content/RemoteStorage.h"

#include "content/Addressables.h"
#include "content/ContentError.h"
#include "content/ContentPath.h"
#include "content/RemoteBundleProvider.h"
#include "content/RemoteCatalogProvider.h"
#include "content/RemoteHashProvider.h"

namespace content {

RemoteStorage::RemoteStorage(const AddressableConfig& config)
    : _settings(std::make_shared<RemoteStorageSettings>()),
      _ready(std::make_shared<std::atomic<bool>>(false)) {
    std::string base = config.remoteBase;
    // The fallback is a file URL, so it passes through the same scheme check and slash trimming as
    // a configured base.
    if (base.empty())
        base = ContentPath::FileUrl(std::filesystem::path(config.contentDir) / "remote");
    if (!(base.starts_with("http://") || base.starts_with("https://") ||
          base.starts_with("file://")))
        throw ContentError("the remote content base \"" + base +
                           "\" is not an http, https or file URL");
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    _settings->baseUrl = base;
    _settings->cacheDir = config.CacheDirOrDefault();
    _settings->connectTimeoutMs = config.connectTimeoutMs;
    _settings->totalTimeoutMs = config.totalTimeoutMs;
    _settings->stallTimeoutMs = config.stallTimeoutMs;
    _settings->minBytesPerSecond = config.minBytesPerSecond;
    // The providers get read-only pointers to the same two objects, so a later store through
    // _ready reaches them without being passed on.
    std::shared_ptr<const RemoteStorageSettings> settings = _settings;
    std::shared_ptr<const std::atomic<bool>> ready = _ready;
    _bundles = std::make_shared<RemoteBundleProvider>(settings, ready);
    _catalogs = std::make_shared<RemoteCatalogProvider>(settings, ready);
    _hashes = std::make_shared<RemoteHashProvider>(settings, ready);
}

void RemoteStorage::SetBackendReady() {
    _ready->store(true);
}

std::string RemoteStorage::TransformLocation(const std::string& id) const {
    if (!id.starts_with(kRemoteScheme))
        return id;
    const std::string path = id.substr(kRemoteScheme.size());
    // An unsafe path comes back with its remote scheme still on, not as an address.
    if (!ContentPath::IsSafeRelative(path))
        return id;
    return ContentPath::JoinUrl(_settings->baseUrl, path);
}

void RemoteStorage::Connect(Addressables& loader) {
    SetBackendReady();
    loader.AddResourceProvider(_bundles);
    loader.AddResourceProvider(_catalogs);
    loader.AddResourceProvider(_hashes);
    Addressables::LocationTransform previous = loader.GetLocationTransform();
    // The transform only needs the base URL; copying the settings keeps it valid after
    // this object is gone.
    RemoteStorage self = *this;
    // An empty previous transform is skipped. If it yields a remote id itself, that id is still
    // turned into an address here.
    loader.SetLocationTransform([previous, self](const std::string& id) {
        return self.TransformLocation(previous ? previous(id) : id);
    });
}

}  // namespace content
