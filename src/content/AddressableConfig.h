#pragma once
// Where the addressable loader finds its content, where it caches remote assets, where
// the remote storage lives and how long a download may take.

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
    // Catalogue file name inside contentDir.
    std::string catalogName = "catalog.json";
    int connectTimeoutMs = 10000;
    int totalTimeoutMs = 120000;
    // Remote downloads running at once; the rest wait their turn.
    int maxConcurrentDownloads = 3;

    // cacheDir, or <os::DataDir()>/content-cache when it is empty.
    std::string CacheDirOrDefault() const;
};

}  // namespace content
