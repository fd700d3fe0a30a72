#include "recordings/RecordsListTools.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "codec/Mp3Salvage.h"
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

int CopyToNewFile(const std::string& source, const std::string& copy) {
    return RecordFileOps::CopyToNewFile(source, copy);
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

struct TempRecordName {
    std::string stem;       // "record_tmp"
    std::string extension;  // ".mp3", or empty
};

TempRecordName TempRecordNameParts() {
    const std::string& configured = settings::GlobalSettings::Instance().TempRecordFilename;
    const size_t dot = configured.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return {configured, ""};
    return {configured.substr(0, dot), configured.substr(dot)};
}

// The process id in a temp record's file name ("record_tmp.4242.mp3"); 0 for the name of
// the single temp record of earlier versions ("record_tmp.mp3"); nothing for other files.
std::optional<pid_t> TempRecordOwner(const std::string& file, const TempRecordName& name) {
    if (file == name.stem + name.extension)
        return pid_t{0};
    const std::string prefix = name.stem + ".";
    if (file.size() <= prefix.size() + name.extension.size() || file.rfind(prefix, 0) != 0 ||
        !EndsWith(file, name.extension))
        return std::nullopt;
    const std::string digits =
        file.substr(prefix.size(), file.size() - prefix.size() - name.extension.size());
    if (digits.empty() || digits.size() > 9 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const long pid = std::stol(digits);
    if (pid <= 0)
        return std::nullopt;
    return static_cast<pid_t>(pid);
}

std::string LengthKey(const std::string& recordName) {
    return std::string(RecordsListTools::PP_PREFIX) + recordName;
}

std::string StemsKey(const std::string& recordName) {
    return std::string(RecordsListTools::STEMS_PREFIX) + recordName;
}

constexpr const char* kStemExtensions[] = {".flac", ".wav"};
constexpr const char* kPartSuffix = ".part";

// ".master" for track 0, ".ch<n>" for channel n (1-based) after it.
std::string StemTrackSuffix(int track) {
    return track == 0 ? std::string(".master") : ".ch" + std::to_string(track);
}

// Whether `rest` (what follows a take's or record's name) names one of its lossless files:
// ".master.flac", ".ch3.wav", and with `part` also those files' ".part" names.
bool IsStemSuffix(std::string rest, bool part) {
    if (part && EndsWith(rest, kPartSuffix))
        rest.resize(rest.size() - std::strlen(kPartSuffix));
    for (const char* ext : kStemExtensions) {
        if (!EndsWith(rest, ext))
            continue;
        const std::string track = rest.substr(0, rest.size() - std::strlen(ext));
        if (track == ".master")
            return true;
        if (track.size() > 3 && track.size() <= 5 && track.rfind(".ch", 0) == 0 &&
            track.find_first_not_of("0123456789", 3) == std::string::npos) {
            const int n = std::stoi(track.substr(3));
            return n >= 1 && n <= RecordsListTools::kMaxStemChannels;
        }
    }
    return false;
}

// The temp record's path less its extension: the lossless files' common beginning.
std::string TempStemBase(const std::string& tempRecord) {
    const TempRecordName name = TempRecordNameParts();
    if (!name.extension.empty() && EndsWith(tempRecord, name.extension))
        return tempRecord.substr(0, tempRecord.size() - name.extension.size());
    return tempRecord;
}

// Removes every lossless file (and part file) whose name is `base` + a stem suffix.
void RemoveStemFilesOf(const std::string& base) {
    const fs::path b(base);
    const std::string prefix = b.filename().string();
    std::error_code ec;
    for (auto it = fs::directory_iterator(b.parent_path(), ec);
         !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string file = it->path().filename().string();
        if (file.size() <= prefix.size() || file.rfind(prefix, 0) != 0 ||
            !IsStemSuffix(file.substr(prefix.size()), true))
            continue;
        if (::unlink(it->path().c_str()) != 0 && errno != ENOENT)
            core::Log::Warning("cannot remove " + it->path().string() + ": " +
                               std::strerror(errno));
    }
}

// Moves `from` to `to`, replacing what is there (an orphan of a record of that name that is
// gone); across file systems through a synced copy beside `to`. 0 or the errno that failed.
int MoveReplacing(const std::string& from, const std::string& to) {
    const RecordFileOps& ops = RecordFileOps::Current();
    if (ops.rename(from.c_str(), to.c_str()) == 0)
        return 0;
    if (errno != EXDEV)
        return errno;
    const std::string copy = CopyNameBeside(to);
    ::unlink(copy.c_str());
    if (int err = CopyToNewFile(from, copy); err != 0)
        return err;
    if (ops.rename(copy.c_str(), to.c_str()) != 0) {
        const int err = errno;
        ::unlink(copy.c_str());
        return err;
    }
    ::unlink(from.c_str());
    return 0;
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
    const TempRecordName name = TempRecordNameParts();
    return (BaseDirectory() / (name.stem + "." + std::to_string(::getpid()) + name.extension))
        .string();
}

int RecordsListTools::CreateTempRecordFile() {
    const std::string path = GetTempRecordAbsFilename();
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int fd = RecordFileOps::Current().createExclusive(path.c_str());
        if (fd >= 0)
            return fd;
        if (errno != EEXIST)
            throw RecordStoreError("cannot create the temp record " + path + ": " +
                                   std::strerror(errno));
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0)
            continue;  // gone meanwhile
        if (!S_ISREG(st.st_mode))
            throw RecordStoreError(
                "will not record into " + path + ": " +
                (S_ISLNK(st.st_mode) ? "it is a symbolic link" : "it is not a regular file"));
        // The name carries this process's id: the earlier take of this process (replaced by
        // the new one), or a leftover of a dead process that had the same id.
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            throw RecordStoreError("cannot replace the temp record " + path + ": " +
                                   std::strerror(errno));
    }
    throw RecordStoreError("cannot create the temp record " + path +
                           ": a file of that name keeps coming back");
}

void RecordsListTools::RemoveTempRecord() {
    const std::string path = GetTempRecordAbsFilename();
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        core::Log::Warning("cannot remove the temp record " + path + ": " + std::strerror(errno));
}

void RecordsListTools::KeepTempRecordAtExit() {
    const std::string path = GetTempRecordAbsFilename();
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return;
    if (st.st_size == 0) {
        RemoveTempRecord();
        RemoveTempStems();  // nothing to recover them with
        return;
    }
    core::Log::Info("an unsaved recording was kept at " + path +
                    ": the next start recovers it into the records");
}

std::vector<std::string> RecordsListTools::RecoverLeftoverTempRecords() {
    const TempRecordName name = TempRecordNameParts();
    const fs::path base = BaseDirectory();
    std::vector<fs::path> leftovers;
    std::error_code ec;
    for (auto it = fs::directory_iterator(base, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        const std::string file = it->path().filename().string();
        const std::optional<pid_t> owner = TempRecordOwner(file, name);
        if (!owner)
            continue;
        // This process records nothing yet: a file with its id is a dead process's.
        if (*owner != 0 && *owner != ::getpid() && (::kill(*owner, 0) == 0 || errno == EPERM))
            continue;  // a take in progress (or awaiting its name) in another process
        leftovers.push_back(it->path());
    }
    std::sort(leftovers.begin(), leftovers.end());
    std::vector<std::string> recovered;
    for (const fs::path& leftover : leftovers) {
        try {
            if (std::optional<std::string> record = RecoverTake(leftover.string()))
                recovered.push_back(*record);
        } catch (const std::exception& e) {
            core::Log::Warning("the leftover recording " + leftover.string() +
                               " was not recovered: " + e.what());
        }
    }
    return recovered;
}

std::optional<std::string> RecordsListTools::RecoverTake(const std::string& leftover) {
    struct stat st {};
    if (::lstat(leftover.c_str(), &st) != 0)
        return std::nullopt;
    if (S_ISLNK(st.st_mode)) {
        // Never written by a recorder (it refuses links): the link goes, not what it names.
        ::unlink(leftover.c_str());
        core::Log::Warning("removed the symbolic link " + leftover + " at a temp record's name");
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode))
        return std::nullopt;
    codec::Mp3Salvage::Frames frames;
    try {
        frames = codec::Mp3Salvage::Scan(leftover);
    } catch (const std::exception& e) {
        if (st.st_size <= static_cast<off_t>(codec::Mp3Salvage::kMaxBytes))
            throw;
        core::Log::Warning(std::string("left the leftover recording alone: ") + e.what());
        return std::nullopt;
    }
    if (frames.audioFrames == 0) {
        RemoveStemFilesOf(TempStemBase(leftover));
        ::unlink(leftover.c_str());
        core::Log::Info("removed the leftover recording " + leftover + ": it holds no audio");
        return std::nullopt;
    }
    // Named after the moment the take was last written, in local time.
    char stamp[32] = "";
    const time_t written = st.st_mtim.tv_sec;
    struct tm local {};
    if (::localtime_r(&written, &local))
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H.%M", &local);
    const std::string recordName =
        GenerateDefaultRecordName(std::string("Recovered take ") + stamp);
    const int64_t ms = static_cast<int64_t>(frames.samplesPerChannel) * 1000 / frames.sampleRate;
    const std::string length = fmt::format("{:02}:{:02}", (ms / 60000) % 60, (ms / 1000) % 60);
    if (frames.finished) {
        MoveRecordWithLength(leftover, recordName, length);
        // A take that was finished also finished its lossless files (they were renamed to
        // their own names at its end); parts of any other are removed.
        MoveStemsWithRecord(leftover, recordName);
    } else {
        RemoveStemFilesOf(TempStemBase(leftover));
        // The stream was cut short: its whole frames are written, without the info frame
        // whose counts were never filled in, into this process's own temp record, which
        // then moves into the records. A kill meanwhile leaves both files to be recovered.
        const std::string repaired = GetTempRecordAbsFilename();
        const int fd = CreateTempRecordFile();
        try {
            codec::Mp3Salvage::WriteAudioFrames(leftover, frames, fd);
        } catch (...) {
            ::close(fd);
            RemoveTempRecord();
            throw;
        }
        if (::close(fd) != 0) {
            RemoveTempRecord();
            throw RecordStoreError("cannot write " + repaired + ": " + std::strerror(errno));
        }
        MoveRecordWithLength(repaired, recordName, length);
        ::unlink(leftover.c_str());
    }
    core::Log::Info("recovered the recording " + leftover + " as \"" + recordName + "\" (" +
                    length + (frames.finished ? "" : ", cut short") + ")");
    return recordName;
}

std::vector<std::string> RecordsListTools::GetTempStemAbsFilenames(int channels,
                                                                   const std::string& extension) {
    const std::string base = TempStemBase(GetTempRecordAbsFilename());
    std::vector<std::string> paths;
    for (int t = 0; t <= std::clamp(channels, 0, kMaxStemChannels); ++t)
        paths.push_back(base + StemTrackSuffix(t) + extension);
    return paths;
}

void RecordsListTools::RemoveTempStems() {
    RemoveStemFilesOf(TempStemBase(GetTempRecordAbsFilename()));
}

std::vector<std::string> RecordsListTools::GetStemFiles(const std::string& recordName) {
    auto& store = os::KeyValueStore::Instance();
    const std::string key = StemsKey(recordName);
    if (!store.HasKey(key))
        return {};
    // "flac 8": the format and the channel count; anything else is not ours.
    const std::string value = store.GetString(key, "");
    const size_t space = value.find(' ');
    const std::string format = value.substr(0, space);
    const std::string count = space == std::string::npos ? "" : value.substr(space + 1);
    const bool known = format == "flac" || format == "wav";
    const bool digits = !count.empty() && count.size() <= 2 &&
                        count.find_first_not_of("0123456789") == std::string::npos;
    const int channels = digits ? std::stoi(count) : 0;
    if (!known || channels < 1 || channels > kMaxStemChannels) {
        core::Log::Warningf(
            "setting {} is \"{}\", not a format (flac, wav) and 1..{} channels; "
            "the record is listed without lossless files",
            key, value.substr(0, 64), kMaxStemChannels);
        return {};
    }
    const fs::path mp3(GetAbsFilenameForRecord(recordName));
    const std::string base = (mp3.parent_path() / recordName).string();
    std::vector<std::string> files;
    for (int t = 0; t <= channels; ++t) {
        const std::string f = base + StemTrackSuffix(t) + "." + format;
        struct stat st {};
        if (::lstat(f.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            return {};  // incomplete: a file gone or replaced by something else
        files.push_back(f);
    }
    return files;
}

void RecordsListTools::MoveStemsWithRecord(const std::string& tempRecord,
                                           const std::string& recordName) {
    const std::string base = TempStemBase(tempRecord);
    std::string extension;
    for (const char* ext : kStemExtensions) {
        struct stat st {};
        if (::lstat((base + StemTrackSuffix(0) + ext).c_str(), &st) == 0 && S_ISREG(st.st_mode))
            extension = ext;
    }
    if (extension.empty()) {
        RemoveStemFilesOf(base);  // nothing complete: parts of a take cut short
        return;
    }
    int channels = 0;
    while (channels < kMaxStemChannels) {
        struct stat st {};
        const std::string f = base + StemTrackSuffix(channels + 1) + extension;
        if (::lstat(f.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            break;
        ++channels;
    }
    const fs::path dir = fs::path(GetAbsFilenameForRecord(recordName)).parent_path();
    std::vector<std::string> moved;
    for (int t = 0; t <= channels; ++t) {
        const std::string from = base + StemTrackSuffix(t) + extension;
        const std::string to = (dir / (recordName + StemTrackSuffix(t) + extension)).string();
        if (const int err = MoveReplacing(from, to); err != 0) {
            for (const std::string& m : moved)
                ::unlink(m.c_str());
            RemoveStemFilesOf(base);
            core::Log::Error("the lossless files of \"" + recordName +
                             "\" were not kept: cannot move " + from + " to " + to + ": " +
                             std::strerror(err) + "; the MP3 is saved without them");
            return;
        }
        moved.push_back(to);
    }
    RemoveStemFilesOf(base);  // parts left by an earlier take, if any
    os::KeyValueStore::Instance().SetString(StemsKey(recordName),
                                            extension.substr(1) + " " + std::to_string(channels));
    core::Log::Infof("kept the lossless master and {} stems with \"{}\"", channels, recordName);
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
    const std::string temp = GetTempRecordAbsFilename();
    MoveRecordWithLength(temp, recordName, recordLength);
    MoveStemsWithRecord(temp, recordName);
}

void RecordsListTools::MoveRecordWithLength(const std::string& from, const std::string& recordName,
                                            const std::string& recordLength) {
    // The length is stored before the file moves: a process killed in between leaves at
    // worst a length without a record (never listed, replaced by the next save under that
    // name), never a listed record without its length. A failed move takes it back.
    auto& store = os::KeyValueStore::Instance();
    const std::string key = LengthKey(recordName);
    CheckRecordName(recordName);
    const std::optional<std::string> before =
        store.HasKey(key) ? std::optional<std::string>(store.GetString(key, "")) : std::nullopt;
    SaveRecordLength(recordName, recordLength);
    try {
        MoveIntoRecords(from, recordName);
    } catch (...) {
        if (before)
            store.SetString(key, *before);
        else
            store.DeleteKey(key);
        throw;
    }
}

void RecordsListTools::MoveIntoRecords(const std::string& temp, const std::string& recordName) {
    const std::string target = GetAbsFilenameForRecord(recordName);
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
    // A file that is already gone is no error; anything else is. The lossless files go
    // first, then the MP3, so a record that cannot be deleted keeps its length.
    const std::string base = (fs::path(file).parent_path() / recordName).string();
    for (const char* ext : kStemExtensions) {
        for (int t = 0; t <= kMaxStemChannels; ++t) {
            const std::string stem = base + StemTrackSuffix(t) + ext;
            if (::unlink(stem.c_str()) != 0 && errno != ENOENT)
                throw RecordStoreError("cannot delete the record's file " + stem + ": " +
                                       std::strerror(errno));
        }
    }
    if (auto& kv = os::KeyValueStore::Instance(); kv.HasKey(StemsKey(recordName)))
        kv.DeleteKey(StemsKey(recordName));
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
