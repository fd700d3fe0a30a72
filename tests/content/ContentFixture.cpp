/*
 * Writes asset bytes to disk and records a matching catalogue entry for each in _entries.
 * WriteCatalog then saves that list as catalog.json, so it has to run after the last AddLocal or
 * AddRemote; entries added later stay out of the file until it is called again. Config points a
 * loader at the same two directories.
 */
#include "content/ContentFixture.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <stdexcept>

#include "content/Sha256.h"

namespace contenttest {

ContentFixture::ContentFixture(const std::filesystem::path& root)
    : _content(root / "content"), _cache(root / "cache") {
    // Only the content directory is made here. The cache directory does not exist yet, and
    // CacheFiles copes with that.
    std::filesystem::create_directories(_content);
}

void ContentFixture::WriteFile(const std::filesystem::path& path,
                               const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream in a failed state and turns the write into a no-op, so this
    // check catches that as well.
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

content::CatalogEntry ContentFixture::AddLocal(const std::string& key, content::AssetKind kind,
                                               std::vector<std::string> labels,
                                               const std::string& location,
                                               const std::vector<uint8_t>& bytes) {
    // The same location names the file and goes into the entry, so the two cannot drift apart.
    // Keys are not checked for duplicates here; Catalog::Parse refuses them.
    WriteFile(_content / location, bytes);
    content::CatalogEntry e;
    e.key = key;
    e.kind = kind;
    e.labels = std::move(labels);
    e.location = location;
    e.size = bytes.size();
    e.sha256 = content::Sha256::Hex(bytes.data(), bytes.size());
    // The list gets a copy: changing the returned entry does not alter the catalogue.
    _entries.push_back(e);
    return e;
}

content::CatalogEntry ContentFixture::AddRemote(const std::string& key,
                                                std::vector<std::string> labels,
                                                const std::string& path,
                                                const std::vector<uint8_t>& bytes,
                                                content::AssetKind kind) {
    // path comes without the scheme, which is added only to the entry's location. A test with an
    // HTTP server must give that server the bytes itself.
    WriteFile(_content / "remote" / path, bytes);
    content::CatalogEntry e;
    e.key = key;
    e.kind = kind;
    e.labels = std::move(labels);
    e.location = "remote://" + path;
    e.size = bytes.size();
    e.sha256 = content::Sha256::Hex(bytes.data(), bytes.size());
    _entries.push_back(e);
    return e;
}

void ContentFixture::WriteCatalog() const {
    nlohmann::json assets = nlohmann::json::array();
    for (const auto& e : _entries) {
        // Every inner pair starts with a string, which makes nlohmann build an object rather than
        // an array of arrays.
        assets.push_back({{"key", e.key},
                          {"kind", content::AssetKindName(e.kind)},
                          {"labels", e.labels},
                          {"location", e.location},
                          {"size", e.size},
                          {"sha256", e.sha256}});
    }
    nlohmann::json doc = {{"version", 1}, {"assets", assets}};
    const std::string text = doc.dump(2);
    WriteFile(_content / "catalog.json", std::vector<uint8_t>(text.begin(), text.end()));
}

// Returned by value, so a test can adjust fields before it builds a loader from them.
content::AddressableConfig ContentFixture::Config(const std::string& remoteBase) const {
    content::AddressableConfig c;
    c.contentDir = _content.string();
    c.cacheDir = _cache.string();
    c.remoteBase = remoteBase;
    c.connectTimeoutMs = 500;
    c.totalTimeoutMs = 700;
    c.maxConcurrentDownloads = 2;
    c.stallTimeoutMs = 300;
    // The deadline runs on the frame clock, which in these tests races ahead of the real
    // transfers; the tests of the deadline set it themselves.
    c.labelDeadlineMs = 0;
    return c;
}

std::vector<std::string> ContentFixture::CacheFiles() const {
    std::vector<std::string> names;
    std::error_code ec;
    // The error_code overload reports a missing directory as false instead of throwing, so an
    // unused cache yields an empty list.
    if (!std::filesystem::is_directory(_cache, ec))
        return names;
    // Iteration order is unspecified; sort the names before comparing them with a list.
    for (const auto& e : std::filesystem::directory_iterator(_cache))
        names.push_back(e.path().filename().string());
    return names;
}

std::vector<uint8_t> ContentFixture::MakeBytes(size_t size, uint32_t seed) {
    std::vector<uint8_t> out(size);
    // An xorshift generator stays at zero for ever once its state is zero; the + 1 makes seed 0
    // start from 1, whose first byte is 0x21. The same seed with a smaller size gives a prefix of
    // the longer result.
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x);
    }
    return out;
}

std::vector<uint8_t> ContentFixture::Text(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

}  // namespace contenttest
