/*
 * Copies files into a hidden temporary folder and renames it to the first free name under the
 * parent. Every failure leaves by exception, and a local guard then removes the temporary folder.
 * Directories are synced before and after the rename, so that the entries are written out before
 * the final name appears.
 */
#include "recordings/RecordExport.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "recordings/RecordFileOps.h"
#include "recordings/RecordsListTools.h"

namespace fs = std::filesystem;

namespace recordings {
namespace {

// The explicit length 2 makes the NUL character part of the forbidden set; as a plain C string it
// would end after the slash.
bool IsPlainName(const std::string& name) {
    return !(name.empty() || name == "." || name == ".." || name.size() > 255 ||
             name.find_first_of(std::string("/\0", 2)) != std::string::npos);
}

// Best effort: a folder that cannot be opened or synced does not fail the export.
void SyncDirectory(const fs::path& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

std::string RecordExport::CopyToNewFolder(const std::vector<std::string>& files,
                                          const std::string& name, const std::string& parent) {
    const fs::path base(parent);
    auto fail = [&](const std::string& why) {
        return RecordStoreError("cannot export \"" + name + "\" to " + base.string() + ": " + why);
    };
    if (!IsPlainName(name))
        throw fail("not a folder name");
    struct stat st {};
    if (::stat(base.c_str(), &st) != 0)
        throw fail(std::strerror(errno));
    if (!S_ISDIR(st.st_mode))
        throw fail("not a folder");
    // Hidden while it fills; the process id and a count keep two exports apart.
    static std::atomic<unsigned> counter{0};
    // Sits in the same parent so that the rename stays within one folder. The name is cut to 200
    // bytes to leave room for the suffix: "Take" in process 4120 gives ".Take.export-4120-0".
    const fs::path temp =
        base / ("." + name.substr(0, 200) + ".export-" + std::to_string(::getpid()) + "-" +
                std::to_string(counter.fetch_add(1)));
    if (::mkdir(temp.c_str(), 0755) != 0)
        throw fail(std::strerror(errno));
    // Created only after mkdir succeeded, so it removes nothing this call did not make. The
    // error_code overload keeps the destructor from throwing during unwinding.
    struct Cleanup {
        fs::path dir;
        bool done = false;
        ~Cleanup() {
            if (!done) {
                std::error_code ec;
                fs::remove_all(dir, ec);
            }
        }
    } cleanup{temp};
    for (const std::string& file : files) {
        const std::string leaf = fs::path(file).filename().string();
        if (const int err = RecordFileOps::CopyToNewFile(file, (temp / leaf).string()); err != 0)
            throw fail("cannot copy " + leaf + ": " + std::strerror(err));
    }
    SyncDirectory(temp);
    for (int n = 1; n <= kMaxNumberedNames; ++n) {
        // The first try uses the bare name, the second "name (2)", and so on.
        const fs::path target = base / (n == 1 ? name : name + " (" + std::to_string(n) + ")");
        // Checks and renames in one step, so a folder created by someone else in the meantime is
        // not replaced.
        if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
            cleanup.done = true;
            SyncDirectory(base);
            return target.string();
        }
        if (errno == EEXIST || errno == ENOTEMPTY)
            continue;
        // These two codes mean the flag is unsupported here and lead to the fallback below;
        // others, such as a missing permission, end the export.
        if (errno != EINVAL && errno != ENOSYS)
            throw fail(std::strerror(errno));
        // No no-replace renames here: a folder's rename over an empty folder would still
        // succeed, so look first.
        if (::lstat(target.c_str(), &st) == 0)
            continue;
        if (::rename(temp.c_str(), target.c_str()) != 0)
            throw fail(std::strerror(errno));
        cleanup.done = true;
        SyncDirectory(base);
        return target.string();
    }
    throw fail("every name up to \"" + name + " (" + std::to_string(kMaxNumberedNames) +
               ")\" is taken");
}

}  // namespace recordings
