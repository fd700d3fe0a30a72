/*
 * Claims remote .hash entries and accepts a body only if it is one lower-case hex SHA-256.
 */
#include "content/RemoteHashProvider.h"

#include <string>

#include "content/ContentError.h"
#include "content/ContentPath.h"

namespace content {

bool RemoteHashProvider::Claims(const CatalogEntry& entry) const {
    return entry.RelativePath().ends_with(".hash");
}

void RemoteHashProvider::Validate(const Bytes& data) const {
    std::string text(data.begin(), data.end());
    // Trailing line ends and spaces are tolerated; leading ones, or a file name after the digest,
    // fail the check.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    if (!ContentPath::IsSha256Hex(text))
        throw ContentError("the document is not a hex SHA-256");
}

}  // namespace content
