#pragma once
// Where the addressable loader finds its content, where it caches remote assets, where
// the remote storage lives and how long a download may take.

#include <cstdint>
#include <string>

namespace content {

struct AddressableConfig {
    // The content directory holding catalog.json; local locations are relative to it.
    std::string contentDir;
    // Cache of remote assets, one file per SHA-256. Empty: <os::DataDir()>/content-cache.
    std::string cacheDir;
    // Base address of remote:// locations: an http, https or file URL. Empty means
    // file://<contentDir>/remote.
    std::string remoteBase;
    // Imported kits (<dir>/<label>/catalog.json each, content::KitCatalogs), whose entries
    // join the catalogue after the content directory's. Empty: none.
    std::string kitsDir;
    // Catalogue file name inside contentDir.
    std::string catalogName = "catalog.json";
    int connectTimeoutMs = 10000;
    int totalTimeoutMs = 120000;
    // A download that gets fewer than minBytesPerSecond on average over stallTimeoutMs
    // (a silent or dripping server) fails as stalled; 0 = no stall check.
    int stallTimeoutMs = 5000;
    uint64_t minBytesPerSecond = 512;
    // Remote downloads running at once; the rest wait their turn.
    int maxConcurrentDownloads = 3;
    // A label load that has not finished after this long gives up (its running
    // downloads are stopped); 0 = no deadline.
    int labelDeadlineMs = 120000;
    // Attempts of a download whose failure may pass (no connection, time-out, stall, cut
    // transfer, 5xx); the pause before attempt n + 1 is retryBaseDelayMs * 2^(n-1), at most
    // retryMaxDelayMs, each drawn within +-25%. Other failures (404, ...) are not retried.
    int maxAttempts = 3;
    int retryBaseDelayMs = 500;
    int retryMaxDelayMs = 8000;
    // After a remote asset's last attempt failed, later loads of it fail at once, without
    // a request, for failedBackoffMs * 2^(failures-1) (at most failedBackoffMaxMs, +-25%),
    // so a caller that retries on a short period does not hammer a failing server.
    int failedBackoffMs = 2000;
    int failedBackoffMaxMs = 60000;

    // cacheDir, or <os::DataDir()>/content-cache when it is empty.
    std::string CacheDirOrDefault() const;
};

}  // namespace content
