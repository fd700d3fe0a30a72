/*
 * Keeps asset bytes on disk in files named by their SHA-256, so entries with equal hashes share
 * one file. Store streams a fetch into a temporary in the same directory while hashing it, and
 * renames it to the final name only once the checks are done. Read tests size and hash again and
 * deletes a file that no longer matches. Temporary names carry the process id and a counter, which
 * keeps writers apart and lets RemoveTemporaries spare files whose writer still runs.
 */
#include "content/ContentCache.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "content/ContentError.h"
#include "content/Sha256.h"

namespace content {
namespace {

std::atomic<uint64_t> g_tempCounter{0};

// Whether the process named in a temporary's name ("<hash>.<pid>-<n>.part") still runs.
// A name that does not parse was not written by us: it is stale.
bool WriterAlive(const std::filesystem::path& temp) {
    const std::string stem = temp.stem().string();  // "<hash>.<pid>-<n>"
    const size_t dot = stem.rfind('.');
    const size_t dash = stem.rfind('-');
    // At least one and at most nine digits must stand between dot and dash; 999999999 still fits a
    // 32-bit pid. For "ab.123-4" the dot is at 2 and the dash at 6, so the digits are at 3 to 5.
    if (dot == std::string::npos || dash == std::string::npos || dash < dot + 2 ||
        dash - dot - 1 > 9)
        return false;
    pid_t pid = 0;
    for (size_t i = dot + 1; i < dash; ++i) {
        if (stem[i] < '0' || stem[i] > '9')
            return false;
        pid = pid * 10 + (stem[i] - '0');
    }
    // Zero must not reach kill, where it would mean the caller's own process group.
    if (pid <= 0)
        return false;
    if (pid == ::getpid())
        return true;
    // Signal 0 delivers nothing and only tests for existence; EPERM means the process exists but
    // belongs to someone else. A pid reused by another program also counts as alive, so that file
    // is kept for now.
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

// Owns a temporary file and its descriptor. Unless Commit reaches its end, the destructor deletes
// the file, so an exception at any step of Store leaves no partial file under the final name.
class TempFile {
  public:
    explicit TempFile(std::filesystem::path path) : _path(std::move(path)) {
        _fd = ::open(_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (_fd < 0)
            throw ContentError("cannot create " + _path.string() + ": " + std::strerror(errno));
    }
    ~TempFile() {
        if (_fd >= 0)
            ::close(_fd);
        if (!_kept) {
            std::error_code ec;
            std::filesystem::remove(_path, ec);
        }
    }
    bool Write(const uint8_t* data, size_t size) {
        // write may take only part of the data, so the loop goes on from where it stopped, and a
        // call interrupted by a signal is repeated.
        while (size > 0) {
            ssize_t n = ::write(_fd, data, size);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                _error = std::strerror(errno);
                return false;
            }
            data += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }
    // Flushes before renaming, so that the final name does not appear ahead of the data it stands
    // for. The rename replaces an existing file of that name.
    void Commit(const std::filesystem::path& target) {
        if (::fsync(_fd) != 0)
            throw ContentError("cannot flush " + _path.string() + ": " + std::strerror(errno));
        int fd = _fd;
        // Cleared before close so that the destructor cannot close the same descriptor a second
        // time when close fails.
        _fd = -1;
        if (::close(fd) != 0)
            throw ContentError("cannot close " + _path.string() + ": " + std::strerror(errno));
        std::error_code ec;
        std::filesystem::rename(_path, target, ec);
        if (ec)
            throw ContentError("cannot move " + _path.string() + " to " + target.string() + ": " +
                               ec.message());
        _kept = true;
    }
    const std::string& Error() const { return _error; }

  private:
    std::filesystem::path _path;
    int _fd = -1;
    bool _kept = false;
    std::string _error;
};

}  // namespace

ContentCache::ContentCache(std::filesystem::path dir) : _dir(std::move(dir)) {}

std::filesystem::path ContentCache::PathFor(const CatalogEntry& entry) const {
    return _dir / entry.sha256;
}

// Compares the size only and does not hash, so Read may still reject a file reported here.
bool ContentCache::Contains(const CatalogEntry& entry) const {
    std::error_code ec;
    auto size = std::filesystem::file_size(PathFor(entry), ec);
    return !ec && size == entry.size;
}

std::optional<Bytes> ContentCache::Read(const CatalogEntry& entry) const {
    const auto path = PathFor(entry);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return std::nullopt;
    const auto size = std::filesystem::file_size(path, ec);
    // A wrong size is settled without reading the file, and the buffer below is allocated only
    // once the real file is known to be that large.
    if (ec || size != entry.size) {
        std::filesystem::remove(path, ec);
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    Bytes data(static_cast<size_t>(entry.size));
    in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
    // The peek past the last expected byte catches a file that grew after its size was taken.
    const bool sizeOk = static_cast<uint64_t>(in.gcount()) == entry.size &&
                        in.peek() == std::ifstream::traits_type::eof();
    if (sizeOk && Sha256::Hex(data.data(), data.size()) == entry.sha256)
        return data;
    // Damaged since it was stored: forget it so that it is fetched again.
    in.close();
    std::filesystem::remove(path, ec);
    return std::nullopt;
}

Bytes ContentCache::Store(const CatalogEntry& entry, const Fetch& fetch,
                          const std::function<void(uint64_t)>& progress, const Validate& validate) {
    std::error_code ec;
    std::filesystem::create_directories(_dir, ec);
    if (ec)
        throw ContentError("cannot create the cache directory " + _dir.string() + ": " +
                           ec.message());
    // O_EXCL makes opening an existing name fail, so each Store needs its own: in process 123, two
    // stores of one hash end in ".123-0" and ".123-1" before the suffix.
    const auto tempPath = _dir / (entry.sha256 + "." + std::to_string(::getpid()) + "-" +
                                  std::to_string(g_tempCounter.fetch_add(1)) + kTempSuffix);
    TempFile temp(tempPath);
    Sha256 hash;
    Bytes data;
    // The catalogue's size is data: reserve no more than a sane amount up front.
    data.reserve(static_cast<size_t>(std::min<uint64_t>(entry.size, 16u << 20)));
    bool writeFailed = false;
    // Returning false asks the fetch to stop. A piece is written before it is hashed and appended,
    // so the digest and data cover only bytes that reached the file, and progress gets the running
    // total.
    auto sink = [&](const uint8_t* piece, size_t size) {
        if (data.size() + size > entry.size)
            return false;  // more than the catalogue promises; the fetch reports it
        if (!temp.Write(piece, size)) {
            writeFailed = true;
            return false;
        }
        hash.Update(piece, size);
        data.insert(data.end(), piece, piece + size);
        if (progress)
            progress(data.size());
        return true;
    };
    try {
        fetch(sink);
    } catch (const ContentError&) {
        // Swallowed only after a failed write, which is reported below; other fetch errors pass
        // through.
        if (!writeFailed)
            throw;
    }
    // A full disk is the better reason than the aborted transfer it caused.
    if (writeFailed)
        throw ContentError("cannot write " + tempPath.string() + ": " + temp.Error());
    // Both checks come before Commit, so an exception from either leaves the final name untouched.
    ResourceProvider::VerifyDigest(entry, data.size(), hash.FinalHex());
    if (validate)
        validate(data);
    temp.Commit(PathFor(entry));
    return data;
}

void ContentCache::RemoveTemporaries() const {
    std::error_code ec;
    if (!std::filesystem::is_directory(_dir, ec))
        return;
    for (auto it = std::filesystem::directory_iterator(_dir, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (it->path().extension() == kTempSuffix && !WriterAlive(it->path())) {
            // A separate error code keeps a failed removal from ending the loop, which stops when
            // ec is set.
            std::error_code rm;
            std::filesystem::remove(it->path(), rm);
        }
    }
}

}  // namespace content
