#include "recordings/RecordFileOps.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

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

}  // namespace recordings
