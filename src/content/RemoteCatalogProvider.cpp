/*
 * Claims remote .json entries and refuses a body that doesn't parse.
 */
#include "content/RemoteCatalogProvider.h"

#include <nlohmann/json.hpp>

#include "content/ContentError.h"

namespace content {

bool RemoteCatalogProvider::Claims(const CatalogEntry& entry) const {
    return entry.RelativePath().ends_with(".json");
}

void RemoteCatalogProvider::Validate(const Bytes& data) const {
    // accept reports bad syntax as false instead of throwing and builds no document.
    if (!nlohmann::json::accept(data.begin(), data.end()))
        throw ContentError("the document is not valid JSON");
}

}  // namespace content
