#include "recordings/RecordsListTools.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "core/Log.h"
#include "os/DataDir.h"
#include "os/KeyValueStore.h"
#include "recordings/RecordFileOps.h"
#include "recordings/WaveformCache.h"
#include "settings/GlobalSettings.h"

namespace fs = std::filesystem;

namespace recordings {
namespace {

constexpr const char* kExtension = ".mp3";

fs::path BaseDirectory() {
    return fs::path(os::DataDir());
}

fs::path EnsureRecordsDirectory() {
    const std::string& relative = settings::GlobalSettings::Instance().RecordsListDirectory;
    // Settings built in code skip the asset's checks: a records directory elsewhere is
    // refused here rather than created.
    if (std::string problem = settings::GlobalSettings::RecordsListDirectoryProblem(relative);
        !problem.empty())
        throw RecordStoreError("the records directory \"" + relative + "\" " + problem);
    fs::path dir = BaseDirectory() / relative;
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec)
        throw RecordStoreError("cannot create the records directory " + dir.string() + ": " +
                               ec.message());
    return dir;
}

// A record name is a plain file name: it must not reach outside the records directory.
bool IsValidRecordName(const std::string& name) {
    return !(name.empty() || name == "." || name == ".." ||
             name.find_first_of(std::string("/\0", 2)) != std::string::npos);
}

void CheckRecordName(const std::string& name) {
    if (!IsValidRecordName(name))
        throw RecordStoreError("invalid record name: \"" + name + "\"");
}

bool EndsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() &&
           s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Creation (birth) time where the file system records it, else the modification time.
int64_t CreationTimeNs(const fs::path& p) {
    struct statx sx {};
    if (statx(AT_FDCWD, p.c_str(), 0, STATX_BTIME | STATX_MTIME, &sx) == 0) {
        const auto& t = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_mtime;
        return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
    }
    return 0;
}

// Copies `source` to the new file `copy` (never an existing one, never through a link) and
// makes it durable. 0, or the errno of the call that failed (a full disk is ENOSPC, not the
// "Input/output error" of std::filesystem::copy_file); a failed copy is removed.
int CopyToNewFile(const std::string& source, const std::string& copy) {
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return errno;
    const int out =
        ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (out < 0) {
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
        for (ssize_t done = 0; done < n && err == 0;) {
            const long w = RecordFileOps::Current().write(out, buffer.data() + done,
                                                          static_cast<unsigned long>(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                err = w < 0 ? errno : ENOSPC;
            else
                done += w;
        }
    }
    if (err == 0 && ::fsync(out) != 0)
        err = errno;
    if (::close(out) != 0 && err == 0)
        err = errno;
    ::close(in);
    if (err != 0)
        ::unlink(copy.c_str());
    return err;
}

// A name for a copy beside `target`, hidden from the records list.
std::string CopyNameBeside(const std::string& target) {
    const fs::path t(target);
    return (t.parent_path() / ("." + t.filename().string() + ".copy-" + std::to_string(::getpid())))
        .string();
}

// Replaces `target` (a second name of the file `source`) by a copy of its own, written
// beside it and renamed over it. False, with the reason, when that fails.
bool ReplaceWithOwnCopy(const std::string& source, const std::string& target, std::string* why) {
    const std::string copy = CopyNameBeside(target);
    ::unlink(copy.c_str());  // a copy a crashed save left behind
    int err = CopyToNewFile(source, copy);
    if (err == 0 && RecordFileOps::Current().rename(copy.c_str(), target.c_str()) != 0)
        err = errno;
    if (err == 0)
        return true;
    *why = std::string("cannot copy it to a file of its own: ") + std::strerror(err);
    ::unlink(copy.c_str());
    return false;
}

// Moves `temp` to the new name `target` across file systems (a records directory that
// leads to another disk): a copy beside the target, put in place without replacing
// anything, then the temp file goes. 0, or the errno of what failed; `temp` is then
// untouched and no copy is left.
int MoveAcross(const std::string& temp, const std::string& target) {
    const std::string copy = CopyNameBeside(target);
    ::unlink(copy.c_str());
    if (int err = CopyToNewFile(temp, copy); err != 0)
        return err;
    const RecordFileOps& ops = RecordFileOps::Current();
    if (ops.renameNoReplace(copy.c_str(), target.c_str()) != 0) {
        int err = errno;
        if (err == EINVAL || err == ENOSYS) {
            err = ops.link(copy.c_str(), target.c_str()) == 0 ? 0 : errno;
            ops.unlink(copy.c_str());
        }
        if (err != 0) {
            ::unlink(copy.c_str());
            return err;
        }
    }
    if (ops.unlink(temp.c_str()) != 0)
        core::Log::Warning("the recording was saved as " + target + ", but the temporary file " +
                           temp + " could not be removed: " + std::strerror(errno));
    return 0;
}

std::string LengthKey(const std::string& recordName) {
    return std::string(RecordsListTools::PP_PREFIX) + recordName;
}

}  // namespace

std::string RecordsListTools::RecordsDirectory() {
    return EnsureRecordsDirectory().string();
}

std::vector<RecordsListTools::Record> RecordsListTools::GetRecords() {
    const fs::path dir = EnsureRecordsDirectory();
    struct Entry {
        std::string name;
        int64_t created;
    };
    std::vector<Entry> entries;
    std::error_code ec;
    for (const auto& de : fs::directory_iterator(dir, ec)) {
        // Only plain files: a link could point anywhere outside the records.
        if (de.is_symlink(ec) || !de.is_regular_file(ec))
            continue;
        const std::string file = de.path().filename().string();
        if (!EndsWith(file, kExtension))
            continue;
        std::string name = file.substr(0, file.size() - std::strlen(kExtension));
        // ".mp3", "..mp3" and "...mp3" name no record that could be opened again.
        if (!IsValidRecordName(name))
            continue;
        entries.push_back({std::move(name), CreationTimeNs(de.path())});
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.created > b.created; });
    std::vector<Record> records;
    records.reserve(entries.size());
    for (auto& e : entries)
        records.push_back({e.name, GetRecordLength(e.name)});
    return records;
}

std::string RecordsListTools::GetAbsFilenameForRecord(const std::string& recordName) {
    CheckRecordName(recordName);
    return (EnsureRecordsDirectory() / (recordName + kExtension)).string();
}

std::string RecordsListTools::GenerateDefaultRecordName(const std::string& presetName) {
    const fs::path dir = EnsureRecordsDirectory();
    std::vector<std::string> taken;
    std::error_code ec;
    for (const auto& de : fs::directory_iterator(dir, ec)) {
        std::string file = de.path().filename().string();
        if (file.rfind(presetName, 0) != 0)
            continue;
        if (EndsWith(file, kExtension))
            file.resize(file.size() - std::strlen(kExtension));
        taken.push_back(file);
    }
    for (int n = 0;; ++n) {
        const std::string candidate =
            n == 0 ? presetName : presetName + "(" + std::to_string(n) + ")";
        if (std::find(taken.begin(), taken.end(), candidate) == taken.end())
            return candidate;
    }
}

bool RecordsListTools::IsRecordExists(const std::string& recordName) {
    std::error_code ec;
    return fs::exists(GetAbsFilenameForRecord(recordName), ec);
}

std::string RecordsListTools::GetTempRecordAbsFilename() {
    return (BaseDirectory() / settings::GlobalSettings::Instance().TempRecordFilename).string();
}

std::string RecordsListTools::GetRecordName(const std::string& recordAbsFilename) {
    std::string dir = EnsureRecordsDirectory().string();
    std::string name = recordAbsFilename;
    if (name.rfind(dir, 0) == 0) {
        name.erase(0, dir.size());
        if (!name.empty() && name.front() == '/')
            name.erase(0, 1);
    }
    if (EndsWith(name, kExtension))
        name.resize(name.size() - std::strlen(kExtension));
    return name;
}

void RecordsListTools::SaveTmpRecord(const std::string& recordName,
                                     const std::string& recordLength) {
    const std::string target = GetAbsFilenameForRecord(recordName);
    const std::string temp = GetTempRecordAbsFilename();
    const RecordFileOps& ops = RecordFileOps::Current();
    auto fail = [&](const std::string& why) {
        return RecordStoreError("cannot save the recording as " + target + ": " + why);
    };
    // A move that never replaces an existing record.
    if (ops.renameNoReplace(temp.c_str(), target.c_str()) != 0) {
        const int err = errno;
        if (err == EXDEV) {
            if (const int copyErr = MoveAcross(temp, target); copyErr != 0)
                throw fail(std::string(std::strerror(copyErr)) + "; the recording is still at " +
                           temp);
            SaveRecordLength(recordName, recordLength);
            return;
        }
        if (err != EINVAL && err != ENOSYS)
            throw fail(std::strerror(err) + std::string("; the recording is still at ") + temp);
        // File systems without no-replace renames: link (fails if the target exists),
        // then drop the old name.
        if (ops.link(temp.c_str(), target.c_str()) != 0)
            throw fail(std::strerror(errno));
        if (ops.unlink(temp.c_str()) != 0) {
            const int unlinkErr = errno;
            // The record and the temp file must not stay one file: the next recording
            // truncates the temp file and would wipe the record. Undo the link...
            if (ops.unlink(target.c_str()) == 0)
                throw fail("cannot remove " + temp + ": " + std::strerror(unlinkErr));
            const int undoErr = errno;
            // ...or, when even that fails, give the record a file of its own.
            std::string why;
            if (!ReplaceWithOwnCopy(temp, target, &why))
                throw fail("cannot remove " + temp + " (" + std::strerror(unlinkErr) +
                           ") nor undo the link (" + std::strerror(undoErr) + "), and " + why +
                           "; the record and the temporary file are still one file");
            core::Log::Warning("the recording was saved as " + target +
                               ", but the temporary file " + temp +
                               " could not be removed: " + std::strerror(unlinkErr));
        }
    }
    SaveRecordLength(recordName, recordLength);
}

void RecordsListTools::SaveRecordLength(const std::string& recordName,
                                        const std::string& recordLength) {
    os::KeyValueStore::Instance().SetString(LengthKey(recordName), recordLength);
}

std::string RecordsListTools::GetRecordLength(const std::string& recordName) {
    auto& store = os::KeyValueStore::Instance();
    const std::string key = LengthKey(recordName);
    if (!store.HasKey(key))
        return "";
    return store.GetString(key, "");
}

void RecordsListTools::DeleteRecord(const std::string& recordName) {
    const std::string file = GetAbsFilenameForRecord(recordName);
    // A file that is already gone is no error; anything else is. The file goes first, so
    // a record that cannot be deleted keeps its length.
    std::error_code ec;
    fs::remove(file, ec);
    if (ec)
        throw RecordStoreError("cannot delete the record " + file + ": " + ec.message());
    auto& store = os::KeyValueStore::Instance();
    const std::string key = LengthKey(recordName);
    if (store.HasKey(key))
        store.DeleteKey(key);
    // The waveform goes with the record; a cache left behind would only be rebuilt.
    const std::string cache = WaveformCache::CacheFileFor(file);
    fs::remove(cache, ec);
    if (ec)
        core::Log::Warning("cannot delete the waveform cache " + cache + ": " + ec.message());
}

}  // namespace recordings
