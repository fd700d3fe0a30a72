#pragma once
// The file-system calls with which the record store moves a recording into the records
// directory. They can be replaced so that tests can play file systems without no-replace
// renames, full disks, or calls that fail; each returns 0 (write: the count; create: a
// descriptor), or -1 with errno set, like the system call.

#include <string>

namespace recordings {

struct RecordFileOps {
    int (*renameNoReplace)(const char* from, const char* to);
    int (*link)(const char* from, const char* to);
    int (*unlink)(const char* path);
    int (*rename)(const char* from, const char* to);
    // Writes up to `size` bytes (a copy between file systems); the count, or -1 with errno.
    long (*write)(int fd, const void* data, unsigned long size);
    // Creates a new file for writing, never through a link and never over an existing
    // file (O_CREAT | O_EXCL | O_NOFOLLOW); returns its descriptor.
    int (*createExclusive)(const char* path);

    // The system's calls.
    static RecordFileOps System();
    // The calls in use (System() unless a test replaced them).
    static RecordFileOps& Current();

    // Copies `source` to the new file `copy` (never an existing one, never through a link)
    // with Current().write, and makes it durable. 0, or the errno of the call that failed (a
    // full disk is ENOSPC, not the "Input/output error" of std::filesystem::copy_file); a
    // failed copy is removed.
    static int CopyToNewFile(const std::string& source, const std::string& copy);
};

}  // namespace recordings
