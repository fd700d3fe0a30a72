#pragma once
// The addressable asset loader: reads the content catalogue and loads assets by key (raw
// bytes, images, prefabs, settings) or every raw-bytes asset of a label with progress,
// from the content directory or, through the remote storage's providers, from a remote
// base address with a verified on-disk cache. Every operation is a task that completes
// on the main thread; file and network work runs on core workers.

#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include <nlohmann/json.hpp>

#include "content/AddressableConfig.h"
#include "content/Catalog.h"
#include "content/LabelLoadOperation.h"
#include "content/ResourceProvider.h"
#include "core/Task.h"

namespace scene {
class SceneObject;
}

namespace content {

class Addressables {
  public:
    // Maps an asset's location to the id its provider reads (a path or a URL).
    using LocationTransform = std::function<std::string(const std::string& location)>;
    // Turns an image file's bytes into the app's picture type; throws on bad data. Runs
    // on a worker thread.
    template <class T>
    using ImageDecoder = std::function<std::shared_ptr<T>(const uint8_t* data, size_t size)>;

    explicit Addressables(AddressableConfig config);
    // Releases the tracked instances and stops running downloads (their tasks still
    // complete, as failed).
    ~Addressables();
    Addressables(const Addressables&) = delete;
    Addressables& operator=(const Addressables&) = delete;

    // The process-wide loader the app sets up at start.
    static void SetDefault(std::shared_ptr<Addressables> loader);
    static bool HasDefault();
    // Throws std::logic_error when none is set.
    static Addressables& Default();

    const AddressableConfig& Config() const;

    // Reads the catalogue on a worker (and clears stale temporary files from the cache).
    // Completes at once when already initialised; concurrent calls share one read; a
    // failure (missing or broken catalogue) fails the task and may be retried.
    core::Task<void> Initialize();
    bool IsInitialized() const;
    // Reads the catalogue again (after a kit was imported or deleted): loads started
    // before keep the catalogue they began with.
    core::Task<void> ReloadCatalog();
    // Throws ContentError before initialisation.
    const Catalog& GetCatalog() const;

    // Providers are asked in the order added; the local file provider comes first.
    void AddResourceProvider(std::shared_ptr<ResourceProvider> provider);
    const std::vector<std::shared_ptr<ResourceProvider>>& ResourceProviders() const;
    void SetLocationTransform(LocationTransform transform);
    const LocationTransform& GetLocationTransform() const;

    // An asset's bytes. Shares one load between concurrent requests of a key and hands
    // out the same bytes while anyone holds them. Fails with ContentError (also logged at
    // error level with the key and location) for an unknown key or an asset that cannot
    // be read, downloaded or verified.
    core::Task<BytesPtr> LoadBytes(std::string key);

    // Loads every raw-bytes ("bytes") asset carrying the label. Never throws; the
    // operation reports progress and ends Succeeded or Failed (reason in Error() and the
    // log). An unknown label fails.
    std::shared_ptr<LabelLoadOperation> LoadLabel(std::string label);

    template <class T>
    void SetImageDecoder(ImageDecoder<T> decoder) {
        SetImageDecoderErased(std::type_index(typeid(T)),
                              [decoder = std::move(decoder)](const uint8_t* d, size_t n) {
                                  return std::shared_ptr<void>(decoder(d, n));
                              });
    }
    // An image asset decoded through the decoder set for T; fails when no decoder for T
    // is set, the bytes cannot be loaded or the decoder throws.
    template <class T>
    core::Task<std::shared_ptr<T>> LoadImage(std::string key) {
        core::Task<std::shared_ptr<void>> loading = LoadImageErased(std::move(key), typeid(T));
        std::shared_ptr<void> image = co_await loading;
        co_return std::static_pointer_cast<T>(image);
    }

    // A settings asset's JSON, read synchronously from the content directory (the
    // catalogue is read first when needed). Throws ContentError for an unknown key, an
    // asset of another kind, a remote location, a file that fails its size/SHA-256
    // check or broken JSON.
    nlohmann::json ReadSettings(const std::string& key);
    // The same without a loader, for code that only has the content directory.
    static nlohmann::json ReadSettingsAsset(const Catalog& catalog, const std::string& contentDir,
                                            const std::string& key);

    // A local asset's bytes read synchronously on the main thread (for resolvers that
    // must answer at once, e.g. a sprite named in a scene file), checked like every read
    // and shared with the asynchronous loads. Throws ContentError.
    BytesPtr ReadLocalBytes(const std::string& key);

    // The checked path of a local asset (throws ContentError for unknown keys, remote
    // locations and paths that would leave the content directory).
    std::string LocalPath(const std::string& key);

    // Instantiates a prefab asset as the last child of parent (null: a root of the active
    // scene), in the parent's coordinate space unless worldPositionStays. The instance is
    // tracked by the loader and destroyed by ReleaseInstance or with the loader. Fails
    // (ContentError, logged) for an unknown key, an asset of another kind, an unreadable
    // or damaged file, a parent destroyed meanwhile, or a load error of the scene layer
    // (which names the file and the bad item).
    core::Task<scene::SceneObject*> InstantiateAsync(std::string key, scene::SceneObject* parent,
                                                     bool worldPositionStays = false);
    // Destroys a tracked instance (at the end of the frame); false when the loader does
    // not track it or it is gone already.
    bool ReleaseInstance(scene::SceneObject* instance);
    // Tracked instances still alive.
    size_t InstanceCount() const;
    // Lets the scene layer find nested prefabs by key ("ui/button"): installs a
    // scene::Prefab resolver that reads local prefab assets of this loader synchronously.
    void InstallPrefabResolver();

    // The location id an asset is read from: its location after the transforms.
    std::string InternalId(const CatalogEntry& entry) const;

  private:
    struct Impl;

    void SetImageDecoderErased(std::type_index type,
                               std::function<std::shared_ptr<void>(const uint8_t*, size_t)> fn);
    core::Task<std::shared_ptr<void>> LoadImageErased(std::string key, std::type_index type);

    std::shared_ptr<Impl> _impl;
};

}  // namespace content
