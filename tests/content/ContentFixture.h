#pragma once
// Builds a small content directory for a test: fixture files with their catalogue
// entries (correct sizes and SHA-256), written to catalog.json, plus a cache directory;
// and Pump, which runs frames until a condition holds while workers run in real time.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "content/AddressableConfig.h"
#include "content/CatalogEntry.h"
#include "core/Task.h"
#include "support/RealWork.h"

namespace contenttest {

class ContentFixture {
  public:
    explicit ContentFixture(const std::filesystem::path& root);

    std::string ContentDir() const { return _content.string(); }
    std::string CacheDir() const { return _cache.string(); }

    // Writes bytes at <content>/location and catalogues them.
    content::CatalogEntry AddLocal(const std::string& key, content::AssetKind kind,
                                   std::vector<std::string> labels, const std::string& location,
                                   const std::vector<uint8_t>& bytes);
    // Catalogues "remote://<path>" and writes the bytes at <content>/remote/<path> (what
    // the default file:// base serves).
    content::CatalogEntry AddRemote(const std::string& key, std::vector<std::string> labels,
                                    const std::string& path, const std::vector<uint8_t>& bytes,
                                    content::AssetKind kind = content::AssetKind::Bytes);
    void WriteCatalog() const;

    // A config with short time-outs for tests.
    content::AddressableConfig Config(const std::string& remoteBase = {}) const;

    // Names of the files now in the cache directory.
    std::vector<std::string> CacheFiles() const;

    // Deterministic pseudo-random bytes.
    static std::vector<uint8_t> MakeBytes(size_t size, uint32_t seed);
    static std::vector<uint8_t> Text(const std::string& text);
    static void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

  private:
    std::filesystem::path _content;
    std::filesystem::path _cache;
    std::vector<content::CatalogEntry> _entries;
};

// Runs main-loop frames until done() holds, yielding to the workers between frames;
// bounded by the wall clock (testsupport::RunFramesUntil). Returns done().
inline bool Pump(const std::function<bool()>& done) {
    return testsupport::RunFramesUntil(done);
}

template <class T>
bool PumpUntilDone(const core::Task<T>& task) {
    return Pump([&] { return task.IsDone(); });
}

}  // namespace contenttest
