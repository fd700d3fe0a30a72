#pragma once
// Where the ad network fetches its house adverts and how long it may take.

#include <string>

namespace ads {

struct AdNetworkConfig {
    // Base address of the remote storage (http, https or file URL); the adverts live
    // under "<base>/ads/". Empty: no adverts (every load fails).
    std::string baseUrl;
    // Cache of verified creatives, shared with the content cache (files named by SHA-256).
    std::string cacheDir;
    int connectTimeoutMs = 3000;
    int totalTimeoutMs = 5000;
};

}  // namespace ads
