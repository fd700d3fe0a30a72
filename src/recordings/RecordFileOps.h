#pragma once
// The file-system calls with which the record store moves a recording into the records
// directory. They can be replaced so that tests can play file systems without no-replace
// renames, or calls that fail; each returns 0 (or a descriptor), or -1 with errno set, like
// the system call.

namespace recordings {

struct RecordFileOps {
    int (*renameNoReplace)(const char* from, const char* to);
    int (*link)(const char* from, const char* to);
    int (*unlink)(const char* path);
    int (*rename)(const char* from, const char* to);
    // Creates a new file for writing, never through a link and never over an existing
    // file (O_CREAT | O_EXCL | O_NOFOLLOW); returns its descriptor.
    int (*createExclusive)(const char* path);

    // The system's calls.
    static RecordFileOps System();
    // The calls in use (System() unless a test replaced them).
    static RecordFileOps& Current();
};

}  // namespace recordings
