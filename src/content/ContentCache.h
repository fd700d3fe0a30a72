#pragma once
// The on-disk cache of remote assets: one file per asset named by its SHA-256. A file is
// written under a temporary name, verified (size and SHA-256) and only then renamed into
// place, so the cache never holds a partial or wrong file. Thread-safe.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "content/CatalogEntry.h"
#include "content/ResourceProvider.h"

namespace content {

class ContentCache {
  public:
    // Receives the body piece by piece; returns false to stop.
    using Sink = std::function<bool(const uint8_t* data, size_t size)>;
    // Fetches the body into the sink; throws ContentError when the transfer fails.
    using Fetch = std::function<void(const Sink& sink)>;
    // Extra check of a verified body before it is kept; throws ContentError to refuse.
    using Validate = std::function<void(const Bytes& data)>;

    static constexpr const char* kTempSuffix = ".part";

    explicit ContentCache(std::filesystem::path dir);

    const std::filesystem::path& Dir() const { return _dir; }
    // <dir>/<sha256>; the digest was checked when the catalogue was read.
    std::filesystem::path PathFor(const CatalogEntry& entry) const;

    // The cached bytes when the cache holds a file of the right size and SHA-256. A file
    // that fails the check is deleted and nullopt returned.
    std::optional<Bytes> Read(const CatalogEntry& entry) const;
    bool Contains(const CatalogEntry& entry) const;

    // Fetches into a temporary file, verifies, validates, renames into place, and
    // returns the bytes. On any failure the temporary file is removed and ContentError
    // thrown. progress gets the bytes received so far.
    Bytes Store(const CatalogEntry& entry, const Fetch& fetch,
                const std::function<void(uint64_t)>& progress, const Validate& validate = {});

    // Deletes temporary files left by a process that died mid-download. A temporary names
    // the process writing it ("<hash>.<pid>-<n>.part"); those of this process and of any
    // other living one are downloads in progress and stay.
    void RemoveTemporaries() const;

  private:
    std::filesystem::path _dir;
};

}  // namespace content
