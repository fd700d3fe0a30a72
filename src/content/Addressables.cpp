/*
 * Loads catalogued assets by key or label and turns them into bytes, images, settings or scene
 * instances. An asynchronous load first makes sure the catalogue is read, then shares bytes that
 * someone still holds, joins a running fetch of the same key, or starts one. Providers run on
 * worker threads and their results are posted back to the main thread, where the maps, the slot
 * queue and the backoff records are used without locks; progress, interest and the alive flag are
 * atomic. Label loads give up as a whole at the first failure or at a deadline.
 */
#include "content/Addressables.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <stdexcept>
#include <unordered_map>

#include <fmt/format.h>

#include "content/ContentCache.h"
#include "content/ContentError.h"
#include "content/ContentPath.h"
#include "content/DownloadError.h"
#include "content/KitCatalogs.h"
#include "content/LocalFileProvider.h"
#include "core/Async.h"
#include "core/BoundedJson.h"
#include "core/Dispatcher.h"
#include "core/FrameClock.h"
#include "core/Log.h"
#include "core/QuoteText.h"
#include "core/WorkerPool.h"
#include "os/LogText.h"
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

// Raises the counter to value, or leaves it alone when it is already higher: with 700 stored, a
// late 500 changes nothing. A failed exchange reloads current, so the loop ends once another
// thread has stored something at least as large. Relaxed order is enough because the number guards
// no other data.
void StoreMax(std::atomic<uint64_t>& counter, uint64_t value) {
    uint64_t current = counter.load(std::memory_order_relaxed);
    while (value > current &&
           !counter.compare_exchange_weak(current, value, std::memory_order_relaxed)) {
    }
}

// Logs and throws the same text, so a failed load shows in the log even if its caller drops the
// exception.
[[noreturn]] void FailLogged(const std::string& message) {
    core::Log::Error(message);
    throw ContentError(message);
}

// The catalogue entry of `key`, which must be of `kind`; otherwise the failure is logged
// and thrown, worded "<what> \"<key>\": ...".
const CatalogEntry& EntryOfKind(const Catalog& catalog, const std::string& key, AssetKind kind,
                                const std::string& what) {
    // The result points into the catalogue, so a coroutine must hold the catalogue's shared
    // pointer for as long as it uses the entry.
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
    // Inserting an empty file sets the fail bit of text, not of in, so an empty file gives an
    // empty string rather than an error.
    text << in.rdbuf();
    if (in.bad())
        throw ContentError("cannot read " + path.string());
    return text.str();
}

}  // namespace

// State shared by the public class and the coroutines it starts. The coroutines take it as a
// shared_ptr by value, so their frames keep it alive across awaits even if the Addressables object
// is destroyed in between.
struct Addressables::Impl : std::enable_shared_from_this<Impl> {
    using Decoder = std::function<std::shared_ptr<void>(const uint8_t*, size_t)>;

    // Who still wants a download: a single load (LoadBytes, images, prefabs) pins it; label
    // loads count themselves in and drop out when they give up. A download nobody wants
    // is not started, or is stopped.
    struct Interest {
        // Both are atomic because a request's keepGoing reads them while loads join or leave on
        // the main thread. Once set, pinned stays set, so a label that gives up cannot stop a
        // download that a single load shares.
        std::atomic<bool> pinned{false};
        std::atomic<int> labels{0};
        bool Wanted() const { return pinned.load() || labels.load() > 0; }
    };
    // A running fetch, registered under its key so that later callers share its task, progress
    // counter and interest instead of fetching twice.
    struct InFlight {
        core::Task<BytesPtr> task;
        std::shared_ptr<std::atomic<uint64_t>> received;
        std::shared_ptr<Interest> interest;
    };
    // What Acquire hands out. interest is null when the bytes were already in memory, as there is
    // no download to drop out of.
    struct Acquired {
        core::Task<BytesPtr> task;
        std::shared_ptr<const std::atomic<uint64_t>> received;
        std::shared_ptr<Interest> interest;
    };
    // A remote asset whose last attempt failed: not asked for again before notBeforeMs.
    struct Backoff {
        // Counts failed fetches, not attempts: a fetch that used up three attempts adds 1.
        int failures = 0;
        int64_t notBeforeMs = 0;
        std::string error;
    };

    AddressableConfig config;
    // Cleared when the loader is destroyed. It is an object of its own so that keepGoing can read
    // it without holding the whole state.
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);
    // Immutable and replaced as a whole. A coroutine copies this pointer before it keeps entry
    // pointers across an await, since ReloadCatalog may reset the member meanwhile.
    std::shared_ptr<const Catalog> catalog;
    core::Task<void> initTask;
    std::vector<std::shared_ptr<ResourceProvider>> providers;
    LocationTransform transform;
    std::unordered_map<std::string, InFlight> inflight;
    // Weak pointers: bytes are shared while someone holds them, but the map does not prolong their
    // life. An expired entry means a new load.
    std::unordered_map<std::string, std::weak_ptr<const Bytes>> loaded;
    // The type is part of the key because one image may be decoded into different types.
    std::map<std::pair<std::string, std::type_index>, std::weak_ptr<void>> images;
    std::map<std::type_index, Decoder> decoders;
    struct SlotWaiter {
        core::TaskSource<bool> source;
        std::shared_ptr<Interest> interest;
    };
    std::deque<SlotWaiter> slotQueue;
    int runningDownloads = 0;
    std::unordered_map<std::string, Backoff> backoff;
    std::minstd_rand jitter{0x5eed2026u};
    std::vector<scene::Ref<scene::SceneObject>> instances;

    std::filesystem::path CatalogPath() const {
        return std::filesystem::path(config.contentDir) / config.catalogName;
    }

    // Callers that arrive during a read share the one running task. After a failure the catalogue
    // is still null and the task is done, so the next call starts a fresh read.
    core::Task<void> Initialize() {
        if (catalog)
            return core::Task<void>::Completed();
        if (initTask.IsValid() && !initTask.IsDone())
            return initTask;
        initTask = ReadCatalog(shared_from_this());
        return initTask;
    }

    static core::Task<void> ReadCatalog(std::shared_ptr<Impl> self) {
        // The path and folder names are copied out first, so the worker reads no member of the
        // shared state.
        const std::filesystem::path path = self->CatalogPath();
        const std::string cacheDir = self->config.cacheDir;
        std::string error;
        try {
            // Awaited from a named task: GCC 12 destroys temporaries of a co_await
            // expression twice.
            const std::string kitsDir = self->config.kitsDir;
            core::Task<Catalog> reading = core::RunOnWorker([path, cacheDir, kitsDir] {
                if (!cacheDir.empty())
                    ContentCache(cacheDir).RemoveTemporaries();
                return LoadWithKits(path, kitsDir);
            });
            Catalog read = co_await reading;
            // EnsureCatalogSync may have set a catalogue while the worker was reading. The first
            // one stays, so a reference handed out by GetCatalog is not cut off.
            if (!self->catalog)
                self->catalog = std::make_shared<const Catalog>(std::move(read));
        } catch (const std::exception& e) {
            error = e.what();
        }
        if (!error.empty())
            FailLogged("cannot initialise the content loader: " + error);
    }

    // Reads on the calling thread and throws on failure, for callers that cannot await. A later
    // Initialize finds the catalogue set and completes at once.
    void EnsureCatalogSync() {
        if (!catalog)
            catalog = std::make_shared<const Catalog>(LoadWithKits(CatalogPath(), config.kitsDir));
    }

    // The content directory's catalogue, then every imported kit's (a broken kit is
    // logged and left out; the shipped content still loads).
    static Catalog LoadWithKits(const std::filesystem::path& path, const std::string& kitsDir) {
        Catalog catalog = Catalog::Load(path);
        if (!kitsDir.empty())
            for (const KitCatalog& kit : KitCatalogs::Load(kitsDir))
                KitCatalogs::Merge(catalog, kit);
        return catalog;
    }

    // The folder an entry's local location is relative to.
    std::string BaseOf(const CatalogEntry& entry) const {
        return entry.baseDir.empty() ? config.contentDir : entry.baseDir;
    }

    std::string InternalId(const CatalogEntry& entry) const {
        return transform ? transform(entry.location) : entry.location;
    }

    // The first match wins, in the order the providers were added. The returned shared_ptr keeps
    // the provider alive while a worker uses it.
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

    // Runs a provider on a worker; completes on the main thread.
    core::Task<BytesPtr> RunProvider(std::shared_ptr<ResourceProvider> provider,
                                     ProvideRequest request) {
        core::TaskSource<BytesPtr> source;
        core::WorkerPool::Instance().Submit([provider, request = std::move(request), source] {
            BytesPtr bytes;
            std::exception_ptr error;
            // An exception must not leave the worker's job, so it is captured here and rethrown in
            // the coroutine that awaits the task.
            try {
                bytes = std::make_shared<const Bytes>(provider->Provide(request));
            } catch (...) {
                error = std::current_exception();
            }
            // Completing the source lets the awaiting coroutine go on, and that one uses unlocked
            // state, so it has to happen through the dispatcher and not on the worker.
            core::Dispatcher::Instance().Post([source, bytes, error] {
                if (error)
                    source.SetException(error);
                else
                    source.SetResult(bytes);
            });
        });
        return source.GetTask();
    }

    // A remote asset holds one of maxConcurrentDownloads slots from its first attempt to
    // its last, retry pauses included, so a failing server sees no more than that many
    // assets at a time. Completes with false (no slot) when nobody wants the asset any
    // more by the time its turn comes: then no request is made.
    core::Task<bool> WaitForSlot(std::shared_ptr<Interest> interest) {
        // A configured limit of 0 or less still lets one download run; otherwise the queue could
        // not move.
        if (runningDownloads < std::max(1, config.maxConcurrentDownloads)) {
            ++runningDownloads;
            return core::FromResult(true);
        }
        core::TaskSource<bool> source;
        slotQueue.push_back({source, std::move(interest)});
        return source.GetTask();
    }

    // Gives the freed slot to the first waiter that is still wanted. With a limit of 3 the count
    // drops to 2; an unwanted waiter gets false and takes nothing, and the next wanted one brings
    // the count back to 3, which ends the loop.
    void ReleaseSlot() {
        --runningDownloads;
        const int limit = std::max(1, config.maxConcurrentDownloads);
        while (runningDownloads < limit && !slotQueue.empty()) {
            // The waiter leaves the queue, and the count goes up, before the result is set, so
            // code resumed by the result sees both up to date.
            SlotWaiter next = std::move(slotQueue.front());
            slotQueue.pop_front();
            if (!alive->load() || !next.interest->Wanted()) {
                next.source.SetResult(false);
                continue;
            }
            ++runningDownloads;
            next.source.SetResult(true);
        }
    }

    // base * 2^(n-1), at most max, drawn within +-25%.
    int64_t Jittered(int base, int max, int n) {
        // For base 500, max 8000 and n = 3, d doubles twice to 2000 and the result lies between
        // 1500 and 2500. The loop stops at the cap, so a large n cannot overflow. The spread comes
        // after the cap, so a capped 8000 can still give up to 10000.
        const int64_t cap = std::max(1, max);
        int64_t d = std::max(1, base);
        for (int i = 1; i < n && d < cap; ++i)
            d *= 2;
        d = std::min(d, cap);
        std::uniform_int_distribution<int64_t> spread(d * 3 / 4, d * 5 / 4);
        return spread(jitter);
    }

    static int64_t NowMs() { return core::FrameClock::Instance().NowMs(); }

    // The reason a remote asset is not asked for now, or empty.
    std::string BackoffRefusal(const CatalogEntry& entry) const {
        // An expired record stays in the map so that the next failure continues the doubling; a
        // successful fetch erases it.
        auto b = backoff.find(entry.key);
        if (b == backoff.end() || NowMs() >= b->second.notBeforeMs)
            return {};
        const int64_t waitMs = b->second.notBeforeMs - NowMs();
        // The wait is rounded up to whole seconds: 1200 ms left reads as 2 s, and 1 ms as 1 s
        // instead of 0.
        return b->second.error + " (failed " + std::to_string(b->second.failures) +
               (b->second.failures == 1 ? " time" : " times") + "; not asked again for " +
               std::to_string((waitMs + 999) / 1000) + " s)";
    }

    // Checks the backoff, waits for a slot, tries the provider until it succeeds or the failure is
    // final, then records the outcome. The parameters are values because the coroutine frame
    // outlives the caller's arguments. Errors are gathered as text and thrown at the end, so the
    // slot and the in-flight entry are given back on success and failure alike.
    static core::Task<BytesPtr> Fetch(std::shared_ptr<Impl> self, CatalogEntry entry,
                                      std::shared_ptr<std::atomic<uint64_t>> received,
                                      std::shared_ptr<Interest> interest) {
        std::string error;
        BytesPtr data;
        bool remote = false;
        bool haveSlot = false;
        bool wasCancelled = false;
        const int attempts = std::max(1, self->config.maxAttempts);
        try {
            const std::string internalId = self->InternalId(entry);
            auto provider = self->ProviderFor(entry, internalId);
            // The provider, not the entry, decides whether backoff and slots apply; a local read
            // is neither queued nor refused.
            remote = provider->IsRemote();
            if (remote)
                error = self->BackoffRefusal(entry);
            if (remote && error.empty()) {
                core::Task<bool> slot = self->WaitForSlot(interest);
                haveSlot = co_await slot;
                if (!haveSlot) {
                    wasCancelled = true;
                    error = "cancelled before it was fetched";
                }
            }
            // A refusal or a cancelled wait has already set error, so the loop is skipped. A new
            // request is built in each round because the previous one was moved away.
            for (int attempt = 1; error.empty(); ++attempt) {
                ProvideRequest request;
                request.entry = entry;
                request.internalId = internalId;
                // A retry that starts again from 0 does not move the progress back, since the
                // counter keeps the highest value seen.
                request.progress = [received](uint64_t n) { StoreMax(*received, n); };
                // Turns false once the loader is gone or the last interested load has dropped out,
                // which is how a running transfer learns to stop.
                request.keepGoing = [alive = self->alive, interest] {
                    return alive->load() && interest->Wanted();
                };
                // co_await is not allowed inside a catch handler, so the handlers just note what
                // happened and the retry pause comes after them.
                std::string failure;
                bool transient = false;
                bool stopped = false;
                try {
                    core::Task<BytesPtr> providing =
                        self->RunProvider(provider, std::move(request));
                    data = co_await providing;
                } catch (const DownloadError& e) {
                    // This type alone tells whether a retry may help and whether the transfer was
                    // stopped; other exceptions count as final.
                    failure = e.what();
                    transient = e.IsTransient();
                    stopped = e.IsCancelled();
                } catch (const std::exception& e) {
                    failure = e.what();
                }
                if (failure.empty())
                    break;
                // What the server did counts even if nobody wants the asset any more; a
                // transfer we stopped does not (a local read stops on the same signal).
                wasCancelled =
                    stopped || (!remote && (!self->alive->load() || !interest->Wanted()));
                // With three attempts allowed, a time-out on the first or second leads to a retry,
                // and one on the third is final, with "(attempt 3 of 3)" added. A lasting failure
                // on the first attempt ends at once without that suffix.
                if (!transient || attempt >= attempts || !self->alive->load() ||
                    !interest->Wanted()) {
                    error = attempt > 1 ? failure + " (attempt " + std::to_string(attempt) +
                                              " of " + std::to_string(attempts) + ")"
                                        : failure;
                    break;
                }
                // With a base of 500 the pause is about 500 ms after the first failure and about
                // 1000 ms after the second.
                const int64_t pause = self->Jittered(self->config.retryBaseDelayMs,
                                                     self->config.retryMaxDelayMs, attempt);
                core::Log::Warningf(
                    "asset \"{}\": attempt {} of {} failed, trying again in {} ms: {}",
                    os::LogText::Escaped(entry.key, 120), attempt, attempts, pause, failure);
                core::Task<void> pausing = core::Delay(pause);
                co_await pausing;
                // The loads may have given up during the pause; without this second look an
                // unwanted asset would cost another request.
                if (!self->alive->load() || !interest->Wanted()) {
                    wasCancelled = true;
                    error = failure;
                    break;
                }
            }
        } catch (const std::exception& e) {
            error = e.what();
        }
        // Released after this task has settled and its label load has heard of it: a
        // label that gives up drops its queue before the slot goes to the next asset.
        if (haveSlot)
            core::Dispatcher::Instance().Post([self] { self->ReleaseSlot(); });
        // Comparing the counters makes sure that the entry is this fetch's own and not one
        // registered under the same key by another fetch.
        auto it = self->inflight.find(entry.key);
        if (it != self->inflight.end() && it->second.received == received)
            self->inflight.erase(it);
        if (!error.empty()) {
            // Only what the server did counts against the asset, not our giving up on it.
            if (remote && !wasCancelled && self->BackoffRefusal(entry).empty()) {
                // A refused load does not get here, so asking during the backoff does not lengthen
                // it. With a base of 2000 ms, failures 1, 2 and 3 block requests for about 2, 4
                // and 8 s.
                Backoff& b = self->backoff[entry.key];
                b.failures += 1;
                b.error = error;
                b.notBeforeMs =
                    NowMs() + self->Jittered(self->config.failedBackoffMs,
                                             self->config.failedBackoffMaxMs, b.failures);
            }
            const std::string message = "cannot load asset \"" +
                                        os::LogText::Escaped(entry.key, 120) + "\" from " +
                                        os::LogText::Escaped(entry.location, 200) + ": " + error;
            // Given up on by its loads: not a failure of its own, and the label load that
            // gave up logs why.
            if (wasCancelled)
                throw ContentError(message);
            FailLogged(message);
        }
        // Success wipes the failure count, so a later failure starts again from the base delay.
        self->backoff.erase(entry.key);
        // Brings the progress up to the catalogued size even when the provider reported less.
        StoreMax(*received, entry.size);
        self->loaded[entry.key] = data;
        co_return data;
    }

    // The bytes of an entry: held by someone already, being loaded, or loaded now. A
    // label load counts itself into the download's interest, any other caller pins it.
    Acquired Acquire(const CatalogEntry& entry, bool forLabel = false) {
        auto held = loaded.find(entry.key);
        if (held != loaded.end()) {
            // The counter handed out here starts at the full size, so a label's progress counts
            // this asset as loaded from the start.
            if (auto bytes = held->second.lock())
                return {core::FromResult<BytesPtr>(bytes),
                        std::make_shared<std::atomic<uint64_t>>(entry.size), nullptr};
        }
        // A label's increment is undone by LabelState::DropOut. The two must stay paired, or the
        // download would seem wanted for good.
        auto join = [forLabel](Interest& interest) {
            if (forLabel)
                interest.labels.fetch_add(1);
            else
                interest.pinned.store(true);
        };
        auto running = inflight.find(entry.key);
        if (running != inflight.end()) {
            join(*running->second.interest);
            return {running->second.task, running->second.received, running->second.interest};
        }
        auto received = std::make_shared<std::atomic<uint64_t>>(0);
        auto interest = std::make_shared<Interest>();
        // Joined before the fetch starts, since a worker may ask keepGoing before this call
        // returns and would find nobody interested.
        join(*interest);
        auto task = Fetch(shared_from_this(), entry, received, interest);
        // A fetch that is already over has done its own clean-up, so registering it now would
        // leave a finished entry that later callers join.
        if (!task.IsDone())
            inflight[entry.key] = InFlight{task, received, interest};
        return {task, received, interest};
    }

    static core::Task<BytesPtr> LoadBytes(std::shared_ptr<Impl> self, std::string key) {
        core::Task<void> init = self->Initialize();
        co_await init;
        // This copy keeps entry valid if the catalogue is reloaded during the await below.
        std::shared_ptr<const Catalog> catalog = self->catalog;
        const CatalogEntry* entry = catalog->Find(key);
        if (!entry)
            FailLogged("cannot load asset \"" + os::LogText::Escaped(key, 120) + "\": unknown key");
        core::Task<BytesPtr> loading = self->Acquire(*entry).task;
        BytesPtr bytes = co_await loading;
        co_return bytes;
    }

    // One label load in flight. It gives up on the rest of its assets (drops its interest,
    // so queued downloads are never started and running ones stop) at the first final
    // failure or at the deadline, and ends the operation only once every asset it started
    // has settled, so nothing of it is still writing into the cache.
    struct LabelState {
        std::shared_ptr<Impl> self;
        std::shared_ptr<LabelLoadOperation> op;
        std::vector<std::shared_ptr<Interest>> interests;  // by load index
        // Makes sure a load is taken off pending once, whether it completed or was left to others.
        std::vector<bool> settled;                         // by load index
        std::map<std::string, BytesPtr> assets;
        // Loads this label still waits for; the operation ends when it reaches 0.
        int pending = 0;
        size_t total = 0;
        // Reaches 1 at most, because the first failure drops the label out and later ones are not
        // counted.
        int failed = 0;
        std::string firstError;
        std::string gaveUp;
        bool droppedOut = false;
        bool finished = false;
        // 0 means that no timer is armed.
        core::Dispatcher::TimerId deadline = 0;

        void DropOut() {
            if (droppedOut)
                return;
            droppedOut = true;
            // An interest is null where the bytes were already in memory. droppedOut keeps the
            // subtraction from being done twice.
            for (auto& interest : interests)
                if (interest)
                    interest->labels.fetch_sub(1);
            // A download that someone else still wants goes on for them; it is no longer
            // this load's to wait for.
            for (size_t i = 0; i < interests.size(); ++i) {
                // The label's own count is gone by now, so Wanted means another load. With two
                // downloads left, one of them shared with a LoadBytes call, pending falls from 2
                // to 1 and the label waits just for the stopped one.
                if (!settled[i] && interests[i] && interests[i]->Wanted()) {
                    settled[i] = true;
                    --pending;
                }
            }
            if (pending == 0)
                Finish();
        }
        // If a failure has already dropped the label out, the deadline no longer changes the
        // reported reason.
        void GiveUp(const std::string& why) {
            if (finished || droppedOut)
                return;
            gaveUp = why;
            DropOut();
        }
        // index is the load's position in interests and settled. A completion that arrives after
        // its load was left to others is ignored.
        void Settled(size_t index, const std::string& key, const core::Task<BytesPtr>& task) {
            if (finished || settled[index])
                return;
            settled[index] = true;
            if (task.IsFailed()) {
                // Failures after giving up are mostly the stopped downloads themselves.
                if (!droppedOut) {
                    ++failed;
                    firstError = core::DescribeException(task.Error());
                }
                // pending falls before DropOut so that the check for zero in there sees the right
                // count. The check below may then call Finish a second time, which does nothing.
                --pending;
                DropOut();
            } else {
                // Successes are still collected after giving up, so the message can say how many
                // assets were loaded.
                assets[key] = task.Result();
                --pending;
            }
            if (pending == 0)
                Finish();
        }
        void Finish() {
            if (finished)
                return;
            // Set first because DropOut below can call back into Finish.
            finished = true;
            if (deadline != 0)
                core::Dispatcher::Instance().Cancel(deadline);
            // Decided before the assets are moved away. A label without byte assets has a total of
            // 0 and succeeds with an empty map.
            const bool ok = failed == 0 && gaveUp.empty() && assets.size() == total;
            // Gives the label's interest back on success too; after a failure this has been done
            // and the call does nothing.
            DropOut();
            if (ok) {
                op->Finish(std::move(assets), {});
                return;
            }
            const std::string label = op->Label();
            std::string message;
            if (!gaveUp.empty())
                message = "cannot load label \"" + os::LogText::Escaped(label, 120) +
                          "\": " + gaveUp + " (" + std::to_string(assets.size()) + " of " +
                          std::to_string(total) + " assets loaded)";
            else
                message = "cannot load label \"" + os::LogText::Escaped(label, 120) +
                          "\": " + std::to_string(failed) + " of " + std::to_string(total) +
                          " assets failed; first: " + firstError;
            // With 5 assets, 2 loaded and 1 failed, this adds that the other 2 were not loaded.
            if (gaveUp.empty() && assets.size() + static_cast<size_t>(failed) < total)
                message += " (the other " +
                           std::to_string(total - assets.size() - static_cast<size_t>(failed)) +
                           " were not loaded)";
            core::Log::Error(message);
            // A partly loaded set is not handed over; clearing it lets go of these bytes before
            // the operation is told.
            assets.clear();
            op->Finish({}, message);
        }
    };

    // The deadline has passed once both the frame clock and the steady clock have run
    // for its length: the downloads run in real time, and in virtual time (tests,
    // offline renders) the frame clock may run far ahead of them. In real time the two
    // agree.
    static void ArmDeadline(const std::shared_ptr<LabelState>& state, int ms,
                            std::chrono::steady_clock::time_point started) {
        // The timer holds a weak pointer, so it does not keep a finished label alive until the
        // deadline.
        std::weak_ptr<LabelState> weak = state;
        // started stays the same when the timer is armed again. With ms = 120000 and 3 s of real
        // time gone, the next wait is 117000 ms; the minimum of 1 keeps it positive when the time
        // is just up.
        const int64_t wait =
            std::max<int64_t>(1, ms - std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now() - started)
                                          .count());
        state->deadline = core::Dispatcher::Instance().After(wait, [weak, ms, started] {
            auto s = weak.lock();
            if (!s)
                return;
            // This timer has fired, so Finish has nothing to cancel unless a new one is armed
            // below.
            s->deadline = 0;
            if (std::chrono::steady_clock::now() - started < std::chrono::milliseconds(ms)) {
                ArmDeadline(s, ms, started);
                return;
            }
            s->GiveUp(fmt::format("did not finish within {:g} s", ms / 1000.0));
        });
    }

    // The caller does not await this coroutine, so failures go to the operation instead of being
    // thrown.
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
            // Not logged here, because a failed catalogue read has already been logged.
            op->Finish({}, initError);
            co_return;
        }
        std::shared_ptr<const Catalog> catalog = self->catalog;
        const auto entries = catalog->WithLabel(label);
        if (entries.empty()) {
            const std::string message =
                "cannot load label \"" + os::LogText::Escaped(label, 120) + "\": unknown label";
            core::Log::Error(message);
            op->Finish({}, message);
            co_return;
        }
        // Entries of other kinds under the label are left out and do not count towards its total.
        std::vector<const CatalogEntry*> bytesEntries;
        for (const CatalogEntry* e : entries)
            if (e->kind == AssetKind::Bytes)
                bytesEntries.push_back(e);
        // An asset that failed a moment ago fails the label at once, before any request.
        for (const CatalogEntry* e : bytesEntries) {
            if (!e->IsRemote())
                continue;
            if (std::string refusal = self->BackoffRefusal(*e); !refusal.empty()) {
                const std::string message = "cannot load label \"" +
                                            os::LogText::Escaped(label, 120) + "\": asset \"" +
                                            os::LogText::Escaped(e->key, 120) + "\": " + refusal;
                core::Log::Error(message);
                op->Finish({}, message);
                co_return;
            }
        }
        auto state = std::make_shared<LabelState>();
        state->self = self;
        state->op = op;
        // Counts the whole label up front; loads that are not started are taken off again below.
        state->pending = static_cast<int>(bytesEntries.size());
        state->total = bytesEntries.size();
        // Armed before the first asset is acquired, so time spent waiting for a slot counts
        // towards the deadline.
        if (self->config.labelDeadlineMs > 0)
            ArmDeadline(state, self->config.labelDeadlineMs, std::chrono::steady_clock::now());
        std::vector<std::pair<std::string, core::Task<BytesPtr>>> loads;
        for (const CatalogEntry* e : bytesEntries) {
            Acquired a = self->Acquire(*e, true);
            op->Track(e->size, a.received);
            // interests, settled and loads grow together, so one index names the same asset in all
            // three.
            state->interests.push_back(a.interest);
            state->settled.push_back(false);
            loads.emplace_back(e->key, a.task);
            // Already failed (e.g. no provider): the rest is not even started.
            if (a.task.IsFailed())
                break;
        }
        // Loads never acquired count as settled.
        state->pending -= static_cast<int>(bytesEntries.size() - loads.size());
        // Callbacks are attached after pending is corrected, so even one that runs at once finds
        // complete lists and the right count. With 5 assets and the third failing on the spot,
        // pending is 5 - 2 = 3. The captured state keeps the label alive for its callbacks.
        for (size_t i = 0; i < loads.size(); ++i)
            loads[i].second.OnCompleted([state, i, key = loads[i].first, task = loads[i].second] {
                state->Settled(i, key, task);
            });
        // Covers a label without byte assets, which has no callback to finish it; Finish ignores a
        // second call.
        if (state->pending == 0)
            state->Finish();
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
        // The destructor has already destroyed the instances it knew, so one made now would have
        // no loader to remove it.
        if (!self->alive->load())
            FailLogged("cannot instantiate prefab " + core::QuoteText(key) +
                       ": the loader was released");
        // The Ref turns empty if the parent is destroyed during the load. hasParent tells this
        // apart from a call that asked for no parent.
        if (hasParent && !parent)
            FailLogged("cannot instantiate prefab " + core::QuoteText(key) +
                       ": the parent was destroyed");
        std::string error;
        scene::SceneObject* instance = nullptr;
        try {
            // The folder of the prefab's own file: for location props/lamp.json under kits/a this
            // is kits/a/props.
            const auto baseDir =
                (std::filesystem::path(self->BaseOf(*entry)) / entry->location).parent_path();
            auto prefab = scene::Prefab::FromText(std::string(bytes->begin(), bytes->end()),
                                                  entry->location, baseDir);
            instance = scene::SceneLoader::Instantiate(*prefab, parent.Get(), worldPositionStays);
        } catch (const std::exception& e) {
            error = e.what();
        }
        if (!error.empty())
            FailLogged("cannot instantiate prefab " + core::QuoteText(key) + ": " + error);
        // Refs to objects destroyed elsewhere are dropped here, so the list does not keep growing.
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
        // Copied, because the stored decoder may be replaced while this coroutine waits.
        Decoder decode = found->second;
        auto cacheKey = std::make_pair(key, type);
        // A decoded image still in use is shared without loading its bytes. On a miss the indexing
        // creates an empty slot, whose lock gives null.
        if (auto held = self->images[cacheKey].lock())
            co_return held;
        core::Task<BytesPtr> loading = self->Acquire(*entry).task;
        BytesPtr bytes = co_await loading;
        std::string error;
        std::shared_ptr<void> image;
        try {
            // Decoding runs on a worker to keep the main thread free, and the captured pointer
            // keeps the bytes alive meanwhile.
            core::Task<std::shared_ptr<void>> decoding =
                core::RunOnWorker([decode, bytes] { return decode(bytes->data(), bytes->size()); });
            image = co_await decoding;
            // A null image counts as a failure, so a caller does not get an empty result without
            // an error.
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

// Resolves the cache directory at once, so Config() shows the folder in use. The local file
// provider is added first and is therefore asked first.
Addressables::Addressables(AddressableConfig config) : _impl(std::make_shared<Impl>()) {
    _impl->config = std::move(config);
    _impl->config.cacheDir = _impl->config.CacheDirOrDefault();
    _impl->providers.push_back(std::make_shared<LocalFileProvider>(_impl->config.contentDir));
}

// Clears the flag first, so downloads are told to stop and a prefab still loading is not
// instantiated. Objects that the scene has already destroyed show up as empty refs and are
// skipped.
Addressables::~Addressables() {
    _impl->alive->store(false);
    for (auto& instance : _impl->instances)
        if (instance)
            instance->Destroy();
    _impl->instances.clear();
}

// Passing null removes the default, after which Default() throws.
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

// The reference is good until ReloadCatalog drops the catalogue.
const Catalog& Addressables::GetCatalog() const {
    if (!_impl->catalog)
        throw ContentError("the content loader is not initialised");
    return *_impl->catalog;
}

// Null is ignored. A provider added later gets an entry only if the earlier ones decline it.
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

// Hands the operation back without waiting for the assets. The run holds the shared state, so it
// can still settle after the loader is destroyed.
std::shared_ptr<LabelLoadOperation> Addressables::LoadLabel(std::string label) {
    auto op = std::make_shared<LabelLoadOperation>(std::move(label));
    core::Spawn(Impl::RunLabel(_impl, op));
    return op;
}

// Keeps one decoder per type; a second call replaces the first. The decoder is called on a worker
// thread.
void Addressables::SetImageDecoderErased(
    std::type_index type, std::function<std::shared_ptr<void>(const uint8_t*, size_t)> fn) {
    _impl->decoders[type] = std::move(fn);
}

core::Task<std::shared_ptr<void>> Addressables::LoadImageErased(std::string key,
                                                                std::type_index type) {
    return Impl::LoadImage(_impl, std::move(key), type);
}

// Blocks on file reads, including the catalogue's if it has not been read yet.
nlohmann::json Addressables::ReadSettings(const std::string& key) {
    _impl->EnsureCatalogSync();
    return ReadSettingsAsset(*_impl->catalog, _impl->config.contentDir, key);
}

core::Task<void> Addressables::ReloadCatalog() {
    // Bytes and images held by someone stay theirs; later loads read the files anew, which
    // may belong to a kit imported again under the same keys.
    _impl->loaded.clear();
    _impl->images.clear();
    // Running loads keep their own pointer to the old catalogue and finish with it.
    _impl->catalog.reset();
    // Forgets a read still in progress; otherwise Initialize would return that task instead of
    // starting a new one.
    _impl->initTask = core::Task<void>();
    return _impl->Initialize();
}

// Works from its arguments alone, without the loader's state. Errors from reading, verifying and
// parsing are reworded to name the asset.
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
    const auto path =
        ContentPath::Resolve(entry->baseDir.empty() ? contentDir : entry->baseDir, entry->location);
    std::string text;
    try {
        // Verified before parsing, so text that fails the check does not reach the parser.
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

// Returns false for null and for objects this loader did not make or has already released.
bool Addressables::ReleaseInstance(scene::SceneObject* instance) {
    if (!instance)
        return false;
    auto& list = _impl->instances;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->Get() == instance) {
            // Removed from the list before Destroy, so code run by the destruction does not find
            // it there.
            list.erase(it);
            if (!instance->IsDestroying())
                instance->Destroy();
            return true;
        }
    }
    return false;
}

// Objects marked for destruction may still be in the list but no longer count.
size_t Addressables::InstanceCount() const {
    size_t n = 0;
    for (const auto& instance : _impl->instances)
        if (instance && !instance->IsDestroying())
            ++n;
    return n;
}

void Addressables::InstallPrefabResolver() {
    // The resolver may outlive this loader. With a weak pointer it then answers null instead of
    // keeping the state alive.
    std::weak_ptr<Impl> weak = _impl;
    scene::Prefab::SetResolver(
        [weak](const std::string& key) -> std::shared_ptr<const scene::Prefab> {
            auto self = weak.lock();
            if (!self)
                return nullptr;
            try {
                // A null answer means that the prefab cannot be found here; a catalogue that
                // cannot be read is treated the same way.
                self->EnsureCatalogSync();
            } catch (const ContentError&) {
                return nullptr;
            }
            const CatalogEntry* entry = self->catalog->Find(key);
            // A remote prefab is declined because this call must answer at once and cannot wait
            // for a download.
            if (!entry || entry->kind != AssetKind::Prefab || entry->IsRemote())
                return nullptr;
            std::filesystem::path path;
            std::string text;
            try {
                path = ContentPath::Resolve(self->BaseOf(*entry), entry->location);
                text = ReadWholeFile(path);
                ResourceProvider::Verify(*entry, reinterpret_cast<const uint8_t*>(text.data()),
                                         text.size());
            } catch (const ContentError& e) {
                // The prefab is known at this point, so a file that cannot be read or verified is
                // an error and not a null answer.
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
    // Looked up before the remote test, so a remote asset whose bytes are still held can be
    // returned here too.
    auto held = _impl->loaded.find(key);
    if (held != _impl->loaded.end())
        if (auto bytes = held->second.lock())
            return bytes;
    if (entry->IsRemote())
        throw ContentError("asset " + core::QuoteText(key) + ": " + entry->location +
                           " is remote; only local assets are read synchronously");
    const auto path = ContentPath::Resolve(_impl->BaseOf(*entry), entry->location);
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
    // Lets asynchronous loads find these bytes in Acquire while the caller holds them.
    _impl->loaded[key] = bytes;
    return bytes;
}

// Works out the path without reading or verifying the file, and without the location transform.
std::string Addressables::LocalPath(const std::string& key) {
    _impl->EnsureCatalogSync();
    const CatalogEntry* entry = _impl->catalog->Find(key);
    if (!entry)
        throw ContentError("asset " + core::QuoteText(key) + ": unknown key");
    if (entry->IsRemote())
        throw ContentError("asset " + core::QuoteText(key) + ": " + entry->location + " is remote");
    return ContentPath::Resolve(_impl->BaseOf(*entry), entry->location).string();
}

}  // namespace content
