/*
 * Serves a remote asset from the cache or downloads it into the cache. Provide tries the cache
 * first, then checks that the backend is ready and the address usable, and passes Store a fetch
 * function that wraps the HTTP client. Store drives the transfer and the checks, calling back into
 * the derived class's Validate. Derived classes decide through Claims which entries they serve.
 */
#include "content/RemoteProvider.h"

#include "content/ContentError.h"
#include "content/DownloadError.h"
#include "os/HttpClient.h"
#include "os/LogText.h"

namespace content {
namespace {

// A location that was not transformed into an address has no scheme and fails here, before any
// transfer is tried.
bool IsFetchableUrl(const std::string& id) {
    return id.starts_with("http://") || id.starts_with("https://") || id.starts_with("file://");
}

// Addresses are built from catalogue paths: quoted, they cannot flood or garble a log.
std::string Describe(const os::HttpResult& r, const std::string& rawUrl, uint64_t expected) {
    const std::string url = os::LogText::Escaped(rawUrl, 200);
    switch (r.outcome) {
        case os::HttpOutcome::HttpError:
            return "HTTP status " + std::to_string(r.status) + " from " + url;
        case os::HttpOutcome::ConnectFailed:
            return "cannot connect to " + url + " (" + r.error + ")";
        case os::HttpOutcome::Timeout:
            return "timed out fetching " + url + " (" + r.error + ")";
        case os::HttpOutcome::Stalled:
            return "stalled fetching " + url + " (" + r.error + " of " + std::to_string(expected) +
                   ")";
        case os::HttpOutcome::Truncated:
            return "the transfer of " + url + " ended after " + std::to_string(r.bytes) + " of " +
                   std::to_string(expected) + " bytes (" + r.error + ")";
        case os::HttpOutcome::TooLarge:
        case os::HttpOutcome::SinkFailed:
            return url + " sends more than the catalogued " + std::to_string(expected) + " bytes";
        case os::HttpOutcome::NotFound:
            return url + " not found (" + r.error + ")";
        default:
            return std::string(os::HttpOutcomeName(r.outcome)) + " fetching " + url + " (" +
                   r.error + ")";
    }
}

}  // namespace

// The cache is built from the member _settings, since the parameter has been moved from by then.
// This relies on _settings being declared before _cache.
RemoteProvider::RemoteProvider(std::string name,
                               std::shared_ptr<const RemoteStorageSettings> settings,
                               std::shared_ptr<const std::atomic<bool>> backendReady)
    : _name(std::move(name)),
      _settings(std::move(settings)),
      _backendReady(std::move(backendReady)),
      _cache(_settings->cacheDir) {}

bool RemoteProvider::CanProvide(const CatalogEntry& entry, const std::string&) const {
    return entry.IsRemote() && Claims(entry);
}

Bytes RemoteProvider::Provide(const ProvideRequest& request) {
    const CatalogEntry& entry = request.entry;
    // Comes before the readiness check, so a cached asset is served even when the remote storage
    // isn't set up. Progress then jumps to the full size in one call.
    if (auto cached = _cache.Read(entry)) {
        if (request.progress)
            request.progress(cached->size());
        return std::move(*cached);
    }
    // Read on each request, so a backend that becomes ready later is noticed without rebuilding
    // the provider.
    if (!_backendReady->load())
        throw ContentError("the remote storage is not set up");
    const std::string& url = request.internalId;
    if (!IsFetchableUrl(url))
        throw ContentError("no address for " + os::LogText::Escaped(url, 200) +
                           " (the remote storage's location transform is not installed)");

    os::HttpOptions options;
    options.connectTimeoutMs = _settings->connectTimeoutMs;
    options.totalTimeoutMs = _settings->totalTimeoutMs;
    options.stallTimeoutMs = _settings->stallTimeoutMs;
    options.minBytesPerSecond = _settings->minBytesPerSecond;
    // The catalogued size is the transfer limit, so a server sending more is cut off instead of
    // filling the disk.
    options.maxBytes = entry.size;
    // Capturing by reference works because Store runs the fetch before it returns.
    auto fetch = [&](const ContentCache::Sink& sink) {
        os::HttpResult r = os::HttpClient::Get(url, options, sink, request.keepGoing);
        // Carries over the client's view of whether a retry may help, and marks a cancelled
        // transfer apart from a failed one.
        if (!r.Ok())
            throw DownloadError(Describe(r, url, entry.size), r.IsTransient(),
                                r.outcome == os::HttpOutcome::Cancelled);
    };
    try {
        // Validate is virtual, so the derived class's check runs on the body before Store keeps
        // it.
        return _cache.Store(entry, fetch, request.progress,
                            [this](const Bytes& data) { Validate(data); });
    } catch (const ContentError& e) {
        // The match depends on the wording of the mismatch messages; if that changes, the address
        // silently drops out of the error.
        const std::string what = e.what();
        // Verification failures say where the bad bytes came from.
        if (what.starts_with("size mismatch") || what.starts_with("SHA-256 mismatch"))
            throw ContentError(os::LogText::Escaped(url, 200) + ": " + what);
        // Rethrows the original object, so a DownloadError keeps its type and its retry and cancel
        // flags. Throwing a copy of e would reduce it to a plain ContentError.
        throw;
    }
}

}  // namespace content
