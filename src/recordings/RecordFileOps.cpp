/*
 * Fills a table of function pointers with the real system calls and copies a file into a new one
 * partly through that table. Current() holds one changeable instance for the process, so an entry
 * replaced there affects later callers too. CopyToNewFile takes only its writes from the table; it
 * opens, reads, syncs and closes directly.
 */
#include "recordings/RecordFileOps.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace recordings {

RecordFileOps RecordFileOps::System() {
    return RecordFileOps{
        [](const char* from, const char* to) {
            return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
        },
        [](const char* from, const char* to) { return ::link(from, to); },
        [](const char* path) { return ::unlink(path); },
        [](const char* from, const char* to) { return ::rename(from, to); },
        [](int fd, const void* data, unsigned long size) -> long {
            return ::write(fd, data, size);
        },
        [](const char* path) {
            return ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        },
    };
}

RecordFileOps& RecordFileOps::Current() {
    static RecordFileOps ops = System();
    return ops;
}

int RecordFileOps::CopyToNewFile(const std::string& source, const std::string& copy) {
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return errno;
    // O_EXCL makes an existing `copy` fail here with EEXIST, before the unlink at the end can be
    // reached, so only a file made by this call is removed.
    const int out =
        ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (out < 0) {
        // close() may overwrite errno, so it is kept first.
        const int err = errno;
        ::close(in);
        return err;
    }
    int err = 0;
    std::vector<char> buffer(size_t{1} << 16);
    while (err == 0) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            err = n < 0 ? errno : 0;
            break;
        }
        // A write may take fewer bytes than asked: with n = 65536 and w = 40000, the next pass
        // writes 25536 bytes from offset 40000.
        for (ssize_t done = 0; done < n && err == 0;) {
            const long w =
                Current().write(out, buffer.data() + done, static_cast<unsigned long>(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            // A count of 0 becomes ENOSPC; carrying on would loop without progress.
            if (w <= 0)
                err = w < 0 ? errno : ENOSPC;
            else
                done += w;
        }
    }
    // Callers delete the source after a 0, so the data must be on disk before that.
    if (err == 0 && ::fsync(out) != 0)
        err = errno;
    // close() can report a late write error; it counts only when no earlier error is held.
    if (::close(out) != 0 && err == 0)
        err = errno;
    ::close(in);
    if (err != 0)
        ::unlink(copy.c_str());
    return err;
}

}  // namespace recordings
