#include "content/LocalFileProvider.h"

#include <fstream>

#include "content/ContentError.h"
#include "content/ContentPath.h"

namespace content {

LocalFileProvider::LocalFileProvider(std::filesystem::path contentDir)
    : _contentDir(std::move(contentDir)) {}

bool LocalFileProvider::CanProvide(const CatalogEntry&, const std::string& internalId) const {
    // A safe relative path has no scheme (colons are refused), so it is a local id.
    return ContentPath::IsSafeRelative(internalId);
}

std::filesystem::path LocalFileProvider::PathOf(const std::string& internalId) const {
    return ContentPath::Resolve(_contentDir, internalId);
}

Bytes LocalFileProvider::Provide(const ProvideRequest& request) {
    const std::filesystem::path path = PathOf(request.internalId);
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw ContentError("cannot open " + path.string());
    std::error_code ec;
    const auto fileSize = std::filesystem::file_size(path, ec);
    if (ec)
        throw ContentError("cannot read " + path.string() + ": " + ec.message());
    if (fileSize != request.entry.size)
        throw ContentError(path.string() + ": size mismatch: the file has " +
                           std::to_string(fileSize) + " bytes, the catalogue says " +
                           std::to_string(request.entry.size));
    Bytes data(static_cast<size_t>(fileSize));
    constexpr size_t kChunk = 64 * 1024;
    size_t done = 0;
    while (done < data.size()) {
        if (request.keepGoing && !request.keepGoing())
            throw ContentError("cancelled");
        const size_t n = std::min(kChunk, data.size() - done);
        in.read(reinterpret_cast<char*>(data.data() + done), static_cast<std::streamsize>(n));
        const auto got = static_cast<size_t>(in.gcount());
        if (got == 0)
            throw ContentError("cannot read " + path.string() + " (ended after " +
                               std::to_string(done) + " bytes)");
        done += got;
        if (request.progress)
            request.progress(done);
    }
    try {
        Verify(request.entry, data.data(), data.size());
    } catch (const ContentError& e) {
        throw ContentError(path.string() + ": " + e.what());
    }
    return data;
}

}  // namespace content
