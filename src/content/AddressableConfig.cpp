/*
 * Picks the configured cache directory, or content-cache under the data directory when empty.
 */
#include "content/AddressableConfig.h"

#include "os/DataDir.h"

namespace content {

std::string AddressableConfig::CacheDirOrDefault() const {
    if (!cacheDir.empty())
        return cacheDir;
    return (os::DataDir() / "content-cache").string();
}

}  // namespace content
