/*
 * Keeps imported kits as folders named by their labels, and makes each appear or vanish in one
 * rename. An import gets a folder from NewStagingDir, has its files put there, and is moved to its
 * final name by Commit; Delete goes the other way, renaming the kit aside before removing its
 * files. Both working names carry the process id, from which RemoveLeftovers tells abandoned
 * folders from those still in use. DurableWriter flushes files and folders to disk.
 */
#include "kits/KitStore.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "content/KitCatalogs.h"
#include "core/Log.h"
#include "kits/KitError.h"
#include "kits/KitName.h"

namespace kits {

namespace fs = std::filesystem;

namespace {

// With a leading dot these names fail IsImportedLabel, so Labels never lists a half-written or
// half-deleted kit.
constexpr std::string_view kStagingPrefix = ".import-";
constexpr std::string_view kDeletingPrefix = ".delete-";

// Shared by staging and deleting, so threads of one process never get the same folder name.
std::atomic<int> g_serial{0};

std::string Errno(int e) {
    return std::strerror(e);
}

// The process id in ".import-<label>-<pid>-<n>", or 0.
long PidOf(const std::string& name) {
    // Searched from the right because a label may hold '-' itself: in ".import-user-my-kit-4711-0"
    // the last two dashes enclose 4711.
    const size_t last = name.rfind('-');
    if (last == std::string::npos || last == 0)
        return 0;
    const size_t before = name.rfind('-', last - 1);
    if (before == std::string::npos)
        return 0;
    try {
        return std::stol(name.substr(before + 1, last - before - 1));
    } catch (...) {
        return 0;
    }
}

bool Running(long pid) {
    // kill() gives 0 and negative ids a meaning of their own (process groups), so they must not
    // reach it. A name without a readable id thus counts as abandoned.
    if (pid <= 0)
        return false;
    if (pid == static_cast<long>(::getpid()))
        return true;
    // Signal 0 only tests whether the process exists; EPERM means it does but belongs to another
    // user.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// rename(2) that fails with EEXIST instead of replacing the target (an empty directory
// would otherwise be replaced).
int RenameNoReplace(const fs::path& from, const fs::path& to) {
#ifdef SYS_renameat2
    if (::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) ==
        0)
        return 0;
    // ENOSYS means the kernel lacks the call, EINVAL that the filesystem does not support the
    // flag. Just these two fall back to a check followed by a plain rename.
    if (errno != ENOSYS && errno != EINVAL)
        return errno;
#endif
    std::error_code ec;
    if (fs::exists(to, ec))
        return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

fs::path KitStore::DefaultDir() {
    return content::KitCatalogs::DefaultDir();
}

KitStore::KitStore(fs::path dir) : _dir(std::move(dir)) {}

size_t KitStore::RemoveLeftovers() const {
    std::error_code ec;
    size_t removed = 0;
    // A missing or unreadable folder sets ec, which ends the loop at once, so the result is then 0
    // and not an exception.
    for (fs::directory_iterator it(_dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const bool ours = name.rfind(kStagingPrefix, 0) == 0 || name.rfind(kDeletingPrefix, 0) == 0;
        if (!ours || Running(PidOf(name)))
            continue;
        std::error_code rm;
        fs::remove_all(it->path(), rm);
        if (rm)
            core::Log::Warningf("kits: cannot remove the leftover {}: {}", it->path().string(),
                                rm.message());
        else
            ++removed;
    }
    return removed;
}

std::vector<std::string> KitStore::Labels() const {
    std::vector<std::string> labels;
    std::error_code ec;
    for (fs::directory_iterator it(_dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // A folder without a catalogue is not listed, though Exists still reports its name as
        // taken.
        if (KitName::IsImportedLabel(name) && fs::is_regular_file(it->path() / "catalog.json"))
            labels.push_back(name);
    }
    std::sort(labels.begin(), labels.end());
    return labels;
}

bool KitStore::Exists(const std::string& label) const {
    std::error_code ec;
    return KitName::IsImportedLabel(label) && fs::exists(_dir / label, ec);
}

fs::path KitStore::NewStagingDir(const std::string& label) const {
    std::error_code ec;
    fs::create_directories(_dir, ec);
    if (ec)
        throw KitError("cannot create the kits folder " + _dir.string() + ": " + ec.message());
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Staging sits inside the kits folder because rename(2) cannot move a folder to another
        // filesystem.
        const fs::path dir =
            _dir / (std::string(kStagingPrefix) + label + "-" + std::to_string(::getpid()) + "-" +
                    std::to_string(g_serial.fetch_add(1)));
        // mkdir fails when the folder exists, so a returned folder is new. A leftover from an
        // earlier process with the same id just costs another attempt with the next number.
        if (::mkdir(dir.c_str(), 0755) == 0)
            return dir;
        if (errno != EEXIST)
            throw KitError("cannot create " + dir.string() + ": " + Errno(errno));
    }
    throw KitError("cannot create a staging folder in " + _dir.string());
}

void KitStore::Commit(const fs::path& staging, const std::string& label) const {
    // The staged folder's entries are flushed before the rename and the kits folder after it, so
    // that a crash should not leave the final name on an incomplete kit.
    DurableWriter::SyncDir(staging);
    const fs::path target = _dir / label;
    const int e = RenameNoReplace(staging, target);
    // ENOTEMPTY comes from the plain rename, when a kit of that name appeared after its check. On
    // either error the staging folder is left for the caller.
    if (e == EEXIST || e == ENOTEMPTY)
        throw KitError("a kit " + label + " exists already in " + _dir.string());
    if (e != 0)
        throw KitError("cannot put the kit in place as " + target.string() + ": " + Errno(e));
    DurableWriter::SyncDir(_dir);
}

void KitStore::Delete(const std::string& label) const {
    // Checked before a path is built, so a label such as "../x" cannot lead out of the kits
    // folder.
    if (!KitName::IsImportedLabel(label))
        throw KitError("\"" + label +
                       "\" is not an imported kit (only kits you imported can be deleted)");
    const fs::path dir = _dir / label;
    std::error_code ec;
    if (!fs::is_directory(dir, ec))
        throw KitError("there is no imported kit " + label + " in " + _dir.string());
    const fs::path doomed =
        _dir / (std::string(kDeletingPrefix) + label + "-" + std::to_string(::getpid()) + "-" +
                std::to_string(g_serial.fetch_add(1)));
    // After this rename the kit is gone for readers, even if removing its files is cut short. What
    // remains bears the deleting prefix, so RemoveLeftovers can clear it later, and a failed
    // removal is only logged.
    if (::rename(dir.c_str(), doomed.c_str()) != 0)
        throw KitError("cannot delete the kit " + label + ": " + Errno(errno));
    DurableWriter::SyncDir(_dir);
    fs::remove_all(doomed, ec);
    if (ec)
        core::Log::Warningf("kits: {} is out of the catalogue, but {} could not be removed: {}",
                            label, doomed.string(), ec.message());
}

void DurableWriter::Write(const fs::path& path, const void* data, size_t size) const {
    const int injected = beforeWrite ? beforeWrite(path) : 0;
    // O_EXCL makes an existing file an error, so nothing is overwritten and the unlink below
    // removes only a file created here.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        throw KitError("cannot write " + path.string() + ": " + Errno(errno));
    const auto* p = static_cast<const uint8_t*>(data);
    size_t done = 0;
    int error = 0;
    if (injected != 0) {
        // Half the file reaches the disk, as when it fills up mid-write.
        (void)!::write(fd, p, size / 2);
        error = injected;
    }
    // write() may take less than asked: of 1000 bytes it may accept 600, and the next round sends
    // the other 400. A return of 0 is treated as a full disk, as retrying could loop forever.
    while (error == 0 && done < size) {
        const ssize_t n = ::write(fd, p + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = n < 0 ? errno : ENOSPC;
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    // Closed on every path, but a close error counts only if nothing failed earlier, so the first
    // cause is the one reported.
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0) {
        ::unlink(path.c_str());
        throw KitError("cannot write " + path.string() + ": " + Errno(error));
    }
}

// Flushes the folder's entries, which fsync on a file need not do. It is best effort: failures are
// ignored.
void DurableWriter::SyncDir(const fs::path& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace kits
