/*
 * Checks obtained bytes against their catalogue entry, cheapest test first: the size, then the
 * SHA-256 digest.
 */
#include "content/ResourceProvider.h"

#include "content/ContentError.h"
#include "content/Sha256.h"

namespace content {

void ResourceProvider::Verify(const CatalogEntry& entry, const uint8_t* data, size_t size) {
    // With a wrong size the data is not hashed: VerifyDigest throws on the size before it looks at
    // the digest.
    if (size != entry.size)
        VerifyDigest(entry, size, std::string());
    VerifyDigest(entry, size, Sha256::Hex(data, size));
}

void ResourceProvider::VerifyDigest(const CatalogEntry& entry, uint64_t size,
                                    const std::string& sha256) {
    if (size != entry.size)
        throw ContentError("size mismatch: got " + std::to_string(size) +
                           " bytes, the catalogue says " + std::to_string(entry.size));
    // This is an exact text comparison, so the entry's digest must be lower-case hex, as
    // Sha256::Hex writes it.
    if (sha256 != entry.sha256)
        throw ContentError("SHA-256 mismatch: got " + sha256 + ", the catalogue says " +
                           entry.sha256);
}

}  // namespace content
