#include "content/Addressables.h"

#include <atomic>
#include <deque>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <unordered_map>

#include "content/ContentCache.h"
#include "content/ContentError.h"
#include "content/ContentPath.h"
#include "content/LocalFileProvider.h"
#include "core/Async.h"
#include "core/BoundedJson.h"
#include "core/Dispatcher.h"
#include "core/Log.h"
#include "core/QuoteText.h"
#include "core/WorkerPool.h"
#include "scene/LoadError.h"
#include "scene/Prefab.h"
#include "scene/Ref.h"
#include "scene/SceneLoader.h"
#include "scene/SceneObject.h"

namespace content {
namespace {

std::shared_ptr<Addressables>& DefaultSlot() {
    static std::shared_ptr<Addressables> slot;
    return slot;
}

void StoreMax(std::atomic<uint64_t>& counter, uint64_t value) {
    uint64_t current = counter.load(std::memory_order_relaxed);
    while (value > current &&
           !counter.compare_exchange_weak(current, value, std::memory_order_relaxed)) {
    }
}

[[noreturn]] void FailLogged(const std::string& message) {
    core::Log::Error(message);
    throw ContentError(message);
}

// The catalogue entry of `key`, which must be of `kind`; otherwise the failure is logged
// and thrown, worded "<what> \"<key>\": ...".
const CatalogEntry& EntryOfKind(const Catalog& catalog, const std::string& key, AssetKind kind,
                                const std::string& what) {
    const CatalogEntry* entry = catalog.Find(key);
    if (!entry)
        FailLogged(what + " " + core::QuoteText(key) + ": unknown key");
    if (entry->kind != kind)
        FailLogged(what + " " + core::QuoteText(key) + ": the asset is of kind " +
                   AssetKindName(entry->kind));
    return *entry;
}

std::string ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw ContentError("cannot open " + path.string());
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad())
        throw ContentError("cannot read " + path.string());
    return text.str();
}

}  // namespace

struct Addressables::Impl : std::enable_shared_from_this<Impl> {
    using Decoder = std::function<std::shared_ptr<void>(const uint8_t*, size_t)>;

    struct InFlight {
        core::Task<BytesPtr> task;
        std::shared_ptr<std::atomic<uint64_t>> received;
    };
    struct Acquired {
        core::Task<BytesPtr> task;
        std::shared_ptr<const std::atomic<uint64_t>> received;
    };

    AddressableConfig config;
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);
    std::shared_ptr<const Catalog> catalog;
    core::Task<void> initTask;
    std::vector<std::shared_ptr<ResourceProvider>> providers;
    LocationTransform transform;
    std::unordered_map<std::string, InFlight> inflight;
    std::unordered_map<std::string, std::weak_ptr<const Bytes>> loaded;
    std::map<std::pair<std::string, std::type_index>, std::weak_ptr<void>> images;
    std::map<std::type_index, Decoder> decoders;
    std::deque<std::function<void()>> downloadQueue;
    int runningDownloads = 0;
    std::vector<scene::Ref<scene::SceneObject>> instances;

    std::filesystem::path CatalogPath() const {
        return std::filesystem::path(config.contentDir) / config.catalogName;
    }

    core::Task<void> Initialize() {
        if (catalog)
            return core::Task<void>::Completed();
        if (initTask.IsValid() && !initTask.IsDone())
            return initTask;
        initTask = ReadCatalog(shared_from_this());
        return initTask;
    }

    static core::Task<void> ReadCatalog(std::shared_ptr<Impl> self) {
        const std::filesystem::path path = self->CatalogPath();
        const std::string cacheDir = self->config.cacheDir;
        std::string error;
        try {
            // Awaited from a named task: GCC 12 destroys temporaries of a co_await
            // expression twice.
            core::Task<Catalog> reading = core::RunOnWorker([path, cacheDir] {
                if (!cacheDir.empty())
                    ContentCache(cacheDir).RemoveTemporaries();
                return Catalog::Load(path);
            });
            Catalog read = co_await reading;
            if (!self->catalog)
                self->catalog = std::make_shared<const Catalog>(std::move(read));
        } catch (const std::exception& e) {
            error = e.what();
        }
        if (!error.empty())
            FailLogged("cannot initialise the content loader: " + error);
    }

    void EnsureCatalogSync() {
        if (!catalog)
            catalog = std::make_shared<const Catalog>(Catalog::Load(CatalogPath()));
    }

    std::string InternalId(const CatalogEntry& entry) const {
        return transform ? transform(entry.location) : entry.location;
    }

    std::shared_ptr<ResourceProvider> ProviderFor(const CatalogEntry& entry,
                                                  const std::string& internalId) const {
        for (const auto& p : providers)
            if (p->CanProvide(entry, internalId))
                return p;
        if (entry.IsRemote())
            throw ContentError("no resource provider serves " + internalId +
                               " (the remote storage is not connected)");
        throw ContentError("no resource provider serves " + internalId);
    }

    // Runs a provider on a worker; remote providers wait for a download slot.
    core::Task<BytesPtr> RunProvider(std::shared_ptr<ResourceProvider> provider,
                                     ProvideRequest request) {
        core::TaskSource<BytesPtr> source;
        const bool remote = provider->IsRemote();
        auto self = shared_from_this();
        auto start = [self, provider, request = std::move(request), source, remote] {
            core::WorkerPool::Instance().Submit([self, provider, request, source, remote] {
                BytesPtr bytes;
                std::exception_ptr error;
                try {
                    bytes = std::make_shared<const Bytes>(provider->Provide(request));
                } catch (...) {
                    error = std::current_exception();
                }
                core::Dispatcher::Instance().Post([self, source, bytes, error, remote] {
                    if (remote) {
                        --self->runningDownloads;
                        self->PumpDownloads();
                    }
                    if (error)
                        source.SetException(error);
                    else
                        source.SetResult(bytes);
                });
            });
        };
        if (remote) {
            downloadQueue.push_back(std::move(start));
            PumpDownloads();
        } else {
            start();
        }
        return source.GetTask();
    }

    void PumpDownloads() {
        const int limit = std::max(1, config.maxConcurrentDownloads);
        while (runningDownloads < limit && !downloadQueue.empty()) {
            auto start = std::move(downloadQueue.front());
            downloadQueue.pop_front();
            ++runningDownloads;
            start();
        }
    }

    static core::Task<BytesPtr> Fetch(std::shared_ptr<Impl> self, CatalogEntry entry,
                                      std::shared_ptr<std::atomic<uint64_t>> received) {
        std::string error;
        BytesPtr data;
        try {
            const std::string internalId = self->InternalId(entry);
            auto provider = self->ProviderFor(entry, internalId);
            ProvideRequest request;
            request.entry = entry;
            request.internalId = internalId;
            request.progress = [received](uint64_t n) { StoreMax(*received, n); };
            request.keepGoing = [alive = self->alive] { return alive->load(); };
            core::Task<BytesPtr> providing =
                self->RunProvider(std::move(provider), std::move(request));
            data = co_await providing;
        } catch (const std::exception& e) {
            error = e.what();
        }
        auto it = self->inflight.find(entry.key);
        if (it != self->inflight.end() && it->second.received == received)
            self->inflight.erase(it);
        if (!error.empty())
            FailLogged("cannot load asset " + core::QuoteText(entry.key) + " from " +
                       entry.location + ": " + error);
        StoreMax(*received, entry.size);
        self->loaded[entry.key] = data;
        co_return data;
    }

    // The bytes of an entry: held by someone already, being loaded, or loaded now.
    Acquired Acquire(const CatalogEntry& entry) {
        auto held = loaded.find(entry.key);
        if (held != loaded.end()) {
            if (auto bytes = held->second.lock())
                return {core::FromResult<BytesPtr>(bytes),
                        std::make_shared<std::atomic<uint64_t>>(entry.size)};
        }
        auto running = inflight.find(entry.key);
        if (running != inflight.end())
            return {running->second.task, running->second.received};
        auto received = std::make_shared<std::atomic<uint64_t>>(0);
        auto task = Fetch(shared_from_this(), entry, received);
        if (!task.IsDone())
            inflight[entry.key] = InFlight{task, received};
        return {task, received};
    }

    static core::Task<BytesPtr> LoadBytes(std::shared_ptr<Impl> self, std::string key) {
        core::Task<void> init = self->Initialize();
        co_await init;
        std::shared_ptr<const Catalog> catalog = self->catalog;
        const CatalogEntry* entry = catalog->Find(key);
        if (!entry)
            FailLogged("cannot load asset " + core::QuoteText(key) + ": unknown key");
        core::Task<BytesPtr> loading = self->Acquire(*entry).task;
        BytesPtr bytes = co_await loading;
        co_return bytes;
    }

    static core::Task<void> RunLabel(std::shared_ptr<Impl> self,
                                     std::shared_ptr<LabelLoadOperation> op) {
        const std::string label = op->Label();
        std::string initError;
        try {
            core::Task<void> init = self->Initialize();
            co_await init;
        } catch (const std::exception& e) {
            initError = e.what();
        }
        if (!initError.empty()) {
            op->Finish({}, initError);
            co_return;
        }
        std::shared_ptr<const Catalog> catalog = self->catalog;
        const auto entries = catalog->WithLabel(label);
        if (entries.empty()) {
            const std::string message =
                "cannot load label " + core::QuoteText(label) + ": unknown label";
            core::Log::Error(message);
            op->Finish({}, message);
            co_return;
        }
        std::vector<std::pair<std::string, core::Task<BytesPtr>>> loads;
        for (const CatalogEntry* e : entries) {
            if (e->kind != AssetKind::Bytes)
                continue;
            Acquired a = self->Acquire(*e);
            op->Track(e->size, a.received);
            loads.emplace_back(e->key, a.task);
        }
        std::map<std::string, BytesPtr> assets;
        std::string firstError;
        int failed = 0;
        // Every load is already running; waiting in order only collects them, and the
        // operation ends once all have settled so nothing of it is still writing.
        for (auto& [key, task] : loads) {
            try {
                assets[key] = co_await task;
            } catch (const std::exception& e) {
                ++failed;
                if (firstError.empty())
                    firstError = e.what();
            }
        }
        if (failed > 0) {
            const std::string message =
                "cannot load label " + core::QuoteText(label) + ": " + std::to_string(failed) +
                " of " + std::to_string(loads.size()) + " assets failed; first: " + firstError;
            core::Log::Error(message);
            op->Finish({}, message);
            co_return;
        }
        op->Finish(std::move(assets), {});
    }

    static core::Task<scene::SceneObject*> Instantiate(std::shared_ptr<Impl> self, std::string key,
                                                       scene::Ref<scene::SceneObject> parent,
                                                       bool hasParent, bool worldPositionStays) {
        core::Task<void> init = self->Initialize();
        co_await init;
        std::shared_ptr<const Catalog> catalog = self->catalog;
        const CatalogEntry* entry =
            &EntryOfKind(*catalog, key, AssetKind::Prefab, "cannot instantiate prefab");
        core::Task<BytesPtr> loading = self->Acquire(*entry).task;
        BytesPtr bytes = co_await loading;
        if (!self->alive->load())
            FailLogged("cannot instantiate prefab " + core::QuoteText(key) +
                       ": the loader was released");
        if (hasParent && !parent)
            FailLogged("cannot instantiate prefab " + core::QuoteText(key) +
                       ": the parent was destroyed");
        std::string error;
        scene::SceneObject* instance = nullptr;
        try {
            const auto baseDir =
                (std::filesystem::path(self->config.contentDir) / entry->location).parent_path();
            auto prefab = scene::Prefab::FromText(std::string(bytes->begin(), bytes->end()),
                                                  entry->location, baseDir);
            instance = scene::SceneLoader::Instantiate(*prefab, parent.Get(), worldPositionStays);
        } catch (const std::exception& e) {
            error = e.what();
        }
        if (!error.empty())
            FailLogged("cannot instantiate prefab " + core::QuoteText(key) + ": " + error);
        std::erase_if(self->instances, [](const auto& r) { return !r; });
        self->instances.emplace_back(instance);
        co_return instance;
    }

    static core::Task<std::shared_ptr<void>> LoadImage(std::shared_ptr<Impl> self, std::string key,
                                                       std::type_index type) {
        core::Task<void> init = self->Initialize();
        co_await init;
        std::shared_ptr<const Catalog> catalog = self->catalog;
        const CatalogEntry* entry =
            &EntryOfKind(*catalog, key, AssetKind::Image, "cannot load image");
        auto found = self->decoders.find(type);
        if (found == self->decoders.end())
            FailLogged("cannot load image " + core::QuoteText(key) + ": no image decoder is set");
        Decoder decode = found->second;
        auto cacheKey = std::make_pair(key, type);
        if (auto held = self->images[cacheKey].lock())
            co_return held;
        core::Task<BytesPtr> loading = self->Acquire(*entry).task;
        BytesPtr bytes = co_await loading;
        std::string error;
        std::shared_ptr<void> image;
        try {
            core::Task<std::shared_ptr<void>> decoding =
                core::RunOnWorker([decode, bytes] { return decode(bytes->data(), bytes->size()); });
            image = co_await decoding;
            if (!image)
                error = "the decoder returned nothing";
        } catch (const std::exception& e) {
            error = e.what();
        }
        if (!error.empty())
            FailLogged("cannot decode image " + core::QuoteText(key) + " (" + entry->location +
                       "): " + error);
        self->images[cacheKey] = image;
        co_return image;
    }
};

Addressables::Addressables(AddressableConfig config) : _impl(std::make_shared<Impl>()) {
    _impl->config = std::move(config);
    _impl->config.cacheDir = _impl->config.CacheDirOrDefault();
    _impl->providers.push_back(std::make_shared<LocalFileProvider>(_impl->config.contentDir));
}

Addressables::~Addressables() {
    _impl->alive->store(false);
    for (auto& instance : _impl->instances)
        if (instance)
            instance->Destroy();
    _impl->instances.clear();
}

void Addressables::SetDefault(std::shared_ptr<Addressables> loader) {
    DefaultSlot() = std::move(loader);
}

bool Addressables::HasDefault() {
    return DefaultSlot() != nullptr;
}

Addressables& Addressables::Default() {
    if (!DefaultSlot())
        throw std::logic_error("no addressable loader is set up");
    return *DefaultSlot();
}

const AddressableConfig& Addressables::Config() const {
    return _impl->config;
}

core::Task<void> Addressables::Initialize() {
    return _impl->Initialize();
}

bool Addressables::IsInitialized() const {
    return _impl->catalog != nullptr;
}

const Catalog& Addressables::GetCatalog() const {
    if (!_impl->catalog)
        throw ContentError("the content loader is not initialised");
    return *_impl->catalog;
}

void Addressables::AddResourceProvider(std::shared_ptr<ResourceProvider> provider) {
    if (provider)
        _impl->providers.push_back(std::move(provider));
}

const std::vector<std::shared_ptr<ResourceProvider>>& Addressables::ResourceProviders() const {
    return _impl->providers;
}

void Addressables::SetLocationTransform(LocationTransform transform) {
    _impl->transform = std::move(transform);
}

const Addressables::LocationTransform& Addressables::GetLocationTransform() const {
    return _impl->transform;
}

std::string Addressables::InternalId(const CatalogEntry& entry) const {
    return _impl->InternalId(entry);
}

core::Task<BytesPtr> Addressables::LoadBytes(std::string key) {
    return Impl::LoadBytes(_impl, std::move(key));
}

std::shared_ptr<LabelLoadOperation> Addressables::LoadLabel(std::string label) {
    auto op = std::make_shared<LabelLoadOperation>(std::move(label));
    core::Spawn(Impl::RunLabel(_impl, op));
    return op;
}

void Addressables::SetImageDecoderErased(
    std::type_index type, std::function<std::shared_ptr<void>(const uint8_t*, size_t)> fn) {
    _impl->decoders[type] = std::move(fn);
}

core::Task<std::shared_ptr<void>> Addressables::LoadImageErased(std::string key,
                                                                std::type_index type) {
    return Impl::LoadImage(_impl, std::move(key), type);
}

nlohmann::json Addressables::ReadSettings(const std::string& key) {
    _impl->EnsureCatalogSync();
    return ReadSettingsAsset(*_impl->catalog, _impl->config.contentDir, key);
}

nlohmann::json Addressables::ReadSettingsAsset(const Catalog& catalog,
                                               const std::string& contentDir,
                                               const std::string& key) {
    const CatalogEntry* entry = catalog.Find(key);
    if (!entry)
        throw ContentError("settings asset " + core::QuoteText(key) + ": unknown key");
    if (entry->kind != AssetKind::Settings)
        throw ContentError("settings asset " + core::QuoteText(key) + ": the asset is of kind " +
                           AssetKindName(entry->kind));
    if (entry->IsRemote())
        throw ContentError("settings asset " + core::QuoteText(key) + ": " + entry->location +
                           " is remote; settings are read from the content directory only");
    const auto path = ContentPath::Resolve(contentDir, entry->location);
    std::string text;
    try {
        text = ReadWholeFile(path);
        ResourceProvider::Verify(*entry, reinterpret_cast<const uint8_t*>(text.data()),
                                 text.size());
    } catch (const ContentError& e) {
        throw ContentError("settings asset " + core::QuoteText(key) + " (" + path.string() +
                           "): " + e.what());
    }
    try {
        return core::ParseBoundedJson(text, path.string());
    } catch (const core::JsonTextError& e) {
        throw ContentError("settings asset " + core::QuoteText(key) + ": " + e.what());
    }
}

core::Task<scene::SceneObject*> Addressables::InstantiateAsync(std::string key,
                                                               scene::SceneObject* parent,
                                                               bool worldPositionStays) {
    return Impl::Instantiate(_impl, std::move(key), scene::Ref<scene::SceneObject>(parent),
                             parent != nullptr, worldPositionStays);
}

bool Addressables::ReleaseInstance(scene::SceneObject* instance) {
    if (!instance)
        return false;
    auto& list = _impl->instances;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->Get() == instance) {
            list.erase(it);
            if (!instance->IsDestroying())
                instance->Destroy();
            return true;
        }
    }
    return false;
}

size_t Addressables::InstanceCount() const {
    size_t n = 0;
    for (const auto& instance : _impl->instances)
        if (instance && !instance->IsDestroying())
            ++n;
    return n;
}

void Addressables::InstallPrefabResolver() {
    std::weak_ptr<Impl> weak = _impl;
    scene::Prefab::SetResolver(
        [weak](const std::string& key) -> std::shared_ptr<const scene::Prefab> {
            auto self = weak.lock();
            if (!self)
                return nullptr;
            try {
                self->EnsureCatalogSync();
            } catch (const ContentError&) {
                return nullptr;
            }
            const CatalogEntry* entry = self->catalog->Find(key);
            if (!entry || entry->kind != AssetKind::Prefab || entry->IsRemote())
                return nullptr;
            std::filesystem::path path;
            std::string text;
            try {
                path = ContentPath::Resolve(self->config.contentDir, entry->location);
                text = ReadWholeFile(path);
                ResourceProvider::Verify(*entry, reinterpret_cast<const uint8_t*>(text.data()),
                                         text.size());
            } catch (const ContentError& e) {
                throw scene::LoadError(entry->location, "", e.what());
            }
            return scene::Prefab::FromText(text, entry->location, path.parent_path());
        });
}

BytesPtr Addressables::ReadLocalBytes(const std::string& key) {
    _impl->EnsureCatalogSync();
    const CatalogEntry* entry = _impl->catalog->Find(key);
    if (!entry)
        throw ContentError("asset " + core::QuoteText(key) + ": unknown key");
    auto held = _impl->loaded.find(key);
    if (held != _impl->loaded.end())
        if (auto bytes = held->second.lock())
            return bytes;
    if (entry->IsRemote())
        throw ContentError("asset " + core::QuoteText(key) + ": " + entry->location +
                           " is remote; only local assets are read synchronously");
    const auto path = ContentPath::Resolve(_impl->config.contentDir, entry->location);
    std::string text;
    try {
        text = ReadWholeFile(path);
        ResourceProvider::Verify(*entry, reinterpret_cast<const uint8_t*>(text.data()),
                                 text.size());
    } catch (const ContentError& e) {
        throw ContentError("asset " + core::QuoteText(key) + " (" + path.string() +
                           "): " + e.what());
    }
    auto bytes = std::make_shared<const Bytes>(text.begin(), text.end());
    _impl->loaded[key] = bytes;
    return bytes;
}

std::string Addressables::LocalPath(const std::string& key) {
    _impl->EnsureCatalogSync();
    const CatalogEntry* entry = _impl->catalog->Find(key);
    if (!entry)
        throw ContentError("asset " + core::QuoteText(key) + ": unknown key");
    if (entry->IsRemote())
        throw ContentError("asset " + core::QuoteText(key) + ": " + entry->location + " is remote");
    return ContentPath::Resolve(_impl->config.contentDir, entry->location).string();
}

}  // namespace content
