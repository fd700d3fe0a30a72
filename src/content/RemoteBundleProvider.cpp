/*
 * Claims the remote entries whose path ends in neither .json nor .hash, leaving those to the
 * sibling providers.
 */
#include "content/RemoteBundleProvider.h"

namespace content {

bool RemoteBundleProvider::Claims(const CatalogEntry& entry) const {
    const std::string path = entry.RelativePath();
    return !path.ends_with(".json") && !path.ends_with(".hash");
}

}  // namespace content
