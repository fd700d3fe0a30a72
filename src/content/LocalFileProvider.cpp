/*
 * Reads a local asset into memory and checks it against its catalogue entry. Provide resolves the
 * path, opens the file, compares type and size on the open descriptor, reads in chunks and ends
 * with the hash check. Failures leave as ContentError, and no bytes are returned unless all the
 * checks passed.
 */
#include "content/LocalFileProvider.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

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
    // An imported kit's files lie in its own folder.
    const std::filesystem::path path =
        request.entry.baseDir.empty()
            ? PathOf(request.internalId)
            : ContentPath::Resolve(request.entry.baseDir, request.internalId);
    // Opened without blocking, so a FIFO in the content cannot hang the worker; only a
    // regular file is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw ContentError("cannot open " + path.string() + ": " + std::strerror(errno));
    // Closes the descriptor on every way out, including the throws below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        throw ContentError("cannot read " + path.string() + ": " + std::strerror(errno));
    if (!S_ISREG(st.st_mode))
        throw ContentError(path.string() + " is not a regular file");
    const auto fileSize = static_cast<uint64_t>(st.st_size);
    // Checked before the buffer is allocated, so the memory used is bounded by the catalogued size
    // rather than by whatever lies on disk.
    if (fileSize != request.entry.size)
        throw ContentError(path.string() + ": size mismatch: the file has " +
                           std::to_string(fileSize) + " bytes, the catalogue says " +
                           std::to_string(request.entry.size));
    // Clears O_NONBLOCK now that the file is known to be regular, so the reads below are ordinary
    // blocking ones. Close-on-exec is a descriptor flag and isn't affected.
    if (::fcntl(fd, F_SETFL, 0) != 0)
        throw ContentError("cannot read " + path.string() + ": " + std::strerror(errno));
    Bytes data(static_cast<size_t>(fileSize));
    constexpr size_t kChunk = 64 * 1024;
    size_t done = 0;
    // A 150000-byte file takes reads of 65536, 65536 and 18928 bytes if none comes back short; a
    // short read just adds a pass. An empty file skips the loop, reports no progress and still
    // goes through Verify.
    while (done < data.size()) {
        // Asked before each read, so a cancelled load stops within one chunk. An empty function
        // means the load can't be cancelled.
        if (request.keepGoing && !request.keepGoing())
            throw ContentError("cancelled");
        const size_t n = std::min(kChunk, data.size() - done);
        const ssize_t got = ::read(fd, data.data() + done, n);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw ContentError("cannot read " + path.string() + ": " + std::strerror(errno));
        // End of file before the expected size means the file shrank after fstat; without this the
        // loop would never end.
        if (got == 0)
            throw ContentError("cannot read " + path.string() + " (ended after " +
                               std::to_string(done) + " bytes)");
        done += static_cast<size_t>(got);
        // Progress is the running total, not the size of the last chunk.
        if (request.progress)
            request.progress(done);
    }
    try {
        Verify(request.entry, data.data(), data.size());
    } catch (const ContentError& e) {
        // Rethrown to put the path in front of the mismatch text.
        throw ContentError(path.string() + ": " + e.what());
    }
    return data;
}

}  // namespace content
