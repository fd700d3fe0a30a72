// A record's lossless files in the record store: saved with the take, listed, deleted with
// the record, recovered with a finished leftover, never taken from a take cut short; and the
// "lossless and stems" option as the key/value store keeps it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Mp3Fixture.h"
#include "core/Log.h"
#include "os/DataDir.h"
#include "os/KeyValueStore.h"
#include "recordings/RecordExport.h"
#include "recordings/RecordFileOps.h"
#include "recordings/RecordsListTools.h"
#include "screens/RecordingPreferences.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using recordings::RecordsListTools;

namespace {

// The stored entry "flac 8" and the name list in RecordFileNames both depend on this count.
constexpr int kChannels = 8;

class StemStore : public ::testing::Test {
  protected:
    // Each test gets an empty data directory of its own, so listings can be compared as a whole.
    void SetUp() override { os::SetDataDirOverride(dir.Path()); }
    // Undoes both process-wide overrides: first the replaced file operations, then the data
    // directory, which is removed along with the fixture.
    void TearDown() override {
        recordings::RecordFileOps::Current() = recordings::RecordFileOps::System();
        os::SetDataDirOverride({});
    }

    static void Write(const fs::path& p, const std::string& content) {
        std::ofstream(p, std::ios::binary) << content;
    }
    static std::string Read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }
    // What a recorder leaves after a take: the temp record and, finished (their own names)
    // or cut short (".part"), its lossless files; each file's bytes name it.
    static void WriteTake(bool finished) {
        recordingstest::WriteMp3(RecordsListTools::GetTempRecordAbsFilename(),
                                 recordingstest::Mp3Tone(0.5, 48000));
        // The content is the finished temp name even for a ".part" file, so after a save the bytes
        // tell which channel a file came from.
        for (const std::string& f : RecordsListTools::GetTempStemAbsFilenames(kChannels, ".flac"))
            Write(finished ? f : f + ".part", fs::path(f).filename().string());
    }
    // Sorted, because a directory iterator gives no fixed order.
    std::vector<std::string> FilesIn(const fs::path& d) const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(d))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::vector<std::string> TempLeftovers() const {
        std::vector<std::string> names;
        // Looks at the top of the data directory, not in the records folder. The search for
        // ".flac" anywhere in a name also finds "….flac.part", so cut-short files count as
        // leftovers too.
        for (const std::string& n : FilesIn(dir.Path()))
            if (n.find(".flac") != std::string::npos)
                names.push_back(n);
        return names;
    }

    testsupport::TempDir dir;
};

// The names are written in sorted order (".ch" before ".master" before ".mp3"), so the list for
// one record can be compared with FilesIn directly.
std::vector<std::string> RecordFileNames(const std::string& name) {
    std::vector<std::string> names = {name + ".ch1.flac", name + ".ch2.flac", name + ".ch3.flac",
                                      name + ".ch4.flac", name + ".ch5.flac", name + ".ch6.flac",
                                      name + ".ch7.flac", name + ".ch8.flac", name + ".master.flac",
                                      name + ".mp3"};
    return names;
}

}  // namespace

TEST_F(StemStore, ASavedTakeKeepsItsFilesBesideTheMp3AndDeletingTheRecordDeletesThem) {
    WriteTake(true);
    RecordsListTools::SaveTmpRecord("Beat", "00:01");
    WriteTake(true);
    // The lossless master of "Beat" is called Beat.master.flac, which could pass for a file of
    // this second record. Files matched by a loose prefix would mix the two up.
    RecordsListTools::SaveTmpRecord("Beat.master", "00:01");  // a name that looks like a file
    const fs::path records = RecordsListTools::RecordsDirectory();
    std::vector<std::string> expected = RecordFileNames("Beat");
    for (const std::string& n : RecordFileNames("Beat.master"))
        expected.push_back(n);
    // Two sorted lists in a row are not sorted together: Beat.master.ch1.flac belongs before
    // Beat.master.flac of the first record.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FilesIn(records), expected);
    EXPECT_TRUE(TempLeftovers().empty());
    // Listed once each, with their files master first, each the take's own.
    ASSERT_EQ(RecordsListTools::GetRecords().size(), 2u);
    const std::vector<std::string> files = RecordsListTools::GetStemFiles("Beat");
    // One master and eight channels make nine files. With the master at index 0, channel n sits at
    // index n, so files[3] is channel 3.
    ASSERT_EQ(files.size(), 1u + kChannels);
    EXPECT_EQ(fs::path(files[0]).filename(), "Beat.master.flac");
    EXPECT_EQ(fs::path(files[3]).filename(), "Beat.ch3.flac");
    // The temp names follow the same order, so index 3 of a three-channel list is channel 3's temp
    // name. WriteTake stored that name as the content, which shows that the channels were not
    // swapped on the way.
    EXPECT_EQ(
        Read(files[3]),
        fs::path(RecordsListTools::GetTempStemAbsFilenames(3, ".flac")[3]).filename().string());
    // The entry holds the file type and the number of channels, and the master is not counted.
    EXPECT_EQ(os::KeyValueStore::Instance().GetString("recstems_Beat", ""), "flac 8");

    RecordsListTools::DeleteRecord("Beat");
    // Deleting "Beat" must not reach the files starting with "Beat.master." although they share
    // its prefix.
    EXPECT_EQ(FilesIn(records), RecordFileNames("Beat.master"));
    EXPECT_FALSE(os::KeyValueStore::Instance().HasKey("recstems_Beat"));
    EXPECT_FALSE(RecordsListTools::HasStems("Beat"));
    EXPECT_TRUE(RecordsListTools::HasStems("Beat.master"));
    RecordsListTools::DeleteRecord("Beat.master");
    EXPECT_TRUE(FilesIn(records).empty());
}

TEST_F(StemStore, ATakeCutShortIsSavedWithoutItsPartsAndTheyGo) {
    // The take has its MP3 but only ".part" files beside it. The save must drop these, neither
    // keeping them as lossless files nor leaving them in the data directory.
    WriteTake(false);
    RecordsListTools::SaveTmpRecord("Half", "00:01");
    EXPECT_EQ(FilesIn(RecordsListTools::RecordsDirectory()), std::vector<std::string>{"Half.mp3"});
    EXPECT_FALSE(RecordsListTools::HasStems("Half"));
    EXPECT_TRUE(TempLeftovers().empty());
}

TEST_F(StemStore, ADamagedEntryOrAMissingFileMeansNoLosslessFiles) {
    WriteTake(true);
    RecordsListTools::SaveTmpRecord("Beat", "00:01");
    ASSERT_TRUE(RecordsListTools::HasStems("Beat"));
    auto& store = os::KeyValueStore::Instance();
    // All nine files stay on disk during this loop, so the answer turns on the entry alone. The
    // values cover counts out of range (0, 17, -1), another type, a missing count, trailing text
    // and an empty entry.
    for (const char* value : {"flac 0", "flac 17", "mp3 8", "flac", "flac 8x", "", "flac -1"}) {
        SCOPED_TRACE(value);
        // A fresh capture for each value, so that a message from an earlier round cannot satisfy
        // the check.
        core::LogCapture logs;
        store.SetString("recstems_Beat", value);
        EXPECT_FALSE(RecordsListTools::HasStems("Beat"));
        EXPECT_TRUE(logs.ContainsSubstring("setting recstems_Beat is"));
    }
    store.SetString("recstems_Beat", "flac 8");
    ASSERT_TRUE(RecordsListTools::HasStems("Beat"));
    // The entry is valid again, so one missing channel out of eight is enough to make the whole
    // set count as absent.
    fs::remove(fs::path(RecordsListTools::RecordsDirectory()) / "Beat.ch5.flac");
    EXPECT_FALSE(RecordsListTools::HasStems("Beat"));
    // Deleting it removes what is there all the same.
    RecordsListTools::DeleteRecord("Beat");
    EXPECT_TRUE(FilesIn(RecordsListTools::RecordsDirectory()).empty());
}

TEST_F(StemStore, ADeleteThatCannotRemoveALosslessFileKeepsTheRecord) {
    WriteTake(true);
    RecordsListTools::SaveTmpRecord("Beat", "00:01");
    // A directory with something inside cannot be removed like a file, which makes the delete fail
    // without touching permissions. Its number, 9, lies beyond the take's eight channels, so the
    // delete has to look further than the stored count.
    const fs::path blocker = fs::path(RecordsListTools::RecordsDirectory()) / "Beat.ch9.flac";
    fs::create_directories(blocker / "inside");
    EXPECT_THROW(RecordsListTools::DeleteRecord("Beat"), recordings::RecordStoreError);
    // The failure must come before the MP3 and its length are given up, so that the record stays
    // listed and can be deleted later.
    EXPECT_TRUE(RecordsListTools::IsRecordExists("Beat"));
    EXPECT_EQ(RecordsListTools::GetRecordLength("Beat"), "00:01");
}

// Across file systems the files are copied; a disk that fills up during the copy leaves
// the record saved without them, every other record untouched and nothing half-copied.
TEST_F(StemStore, AFullDiskDuringTheCopyLeavesTheRecordWithoutItsFilesAndOthersWhole) {
    WriteTake(true);
    RecordsListTools::SaveTmpRecord("Old", "00:01");
    const fs::path records = RecordsListTools::RecordsDirectory();
    std::vector<std::pair<std::string, std::string>> before;
    for (const std::string& n : FilesIn(records))
        before.emplace_back(n, Read(records / n));
    auto& ops = recordings::RecordFileOps::Current();
    // EXDEV is what rename reports across file systems, and it forces the copying path. Names
    // containing ".copy-" still go through, because those are finished copies being renamed into
    // place within one file system.
    ops.rename = [](const char* from, const char* to) {
        if (std::strstr(from, ".copy-") != nullptr)
            return ::rename(from, to);
        errno = EXDEV;
        return -1;
    };
    // Static, since a lambda without captures can still use it. It is set to 0 separately because
    // a static is initialised only once, even if the test is repeated in the same process.
    static int writes;
    writes = 0;
    ops.write = [](int fd, const void* data, unsigned long size) -> long {
        // Three writes succeed and the fourth fails, so the disk fills up when part of the set has
        // already been copied.
        if (++writes > 3) {
            errno = ENOSPC;
            return -1;
        }
        return ::write(fd, data, size);
    };
    WriteTake(true);
    core::LogCapture logs;
    RecordsListTools::SaveTmpRecord("New", "00:01");
    EXPECT_TRUE(RecordsListTools::IsRecordExists("New"));
    EXPECT_FALSE(RecordsListTools::HasStems("New"));
    EXPECT_TRUE(logs.ContainsSubstring("No space left on device; the MP3 is saved without them"));
    // The complete listing is compared, so a stray ".copy-" file or a single copied channel of
    // "New" would show up as an extra name.
    std::vector<std::string> expected = RecordFileNames("Old");
    expected.push_back("New.mp3");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FilesIn(records), expected);
    for (const auto& [name, bytes] : before)
        EXPECT_EQ(Read(records / name), bytes) << name;
    EXPECT_TRUE(TempLeftovers().empty());
}

TEST_F(StemStore, AFinishedLeftoverIsRecoveredWithItsFilesAndAKilledOneWithoutItsParts) {
    for (bool finished : {true, false}) {
        SCOPED_TRACE(finished ? "finished" : "killed");
        // The second round counts files from zero, so the first round's recovered record has to
        // go.
        fs::remove_all(RecordsListTools::RecordsDirectory());
        // The take of a process that has ended.
        const pid_t child = ::fork();
        // The child leaves through _exit, which skips the exit handlers and buffers it inherited
        // from the test process. Waiting for it then reaps it, so that its process id no longer
        // names even a zombie.
        if (child == 0)
            ::_exit(0);
        int status = 0;
        ::waitpid(child, &status, 0);
        const std::string ours = RecordsListTools::GetTempRecordAbsFilename();
        const std::string pid = std::to_string(::getpid());
        // Temp names carry the process id. Replacing the last occurrence keeps the directory part
        // intact should the same digits appear there: with ids 412 and 415, the final 412 becomes
        // 415.
        auto theirs = [&](std::string path) {
            return path.replace(path.rfind(pid), pid.size(), std::to_string(child));
        };
        recordingstest::WriteMp3(theirs(ours), recordingstest::Mp3Tone(1.0, 48000));
        for (const std::string& f : RecordsListTools::GetTempStemAbsFilenames(kChannels, ".flac"))
            Write(theirs(finished ? f : f + ".part"), "audio");
        const auto recovered = RecordsListTools::RecoverLeftoverTempRecords();
        ASSERT_EQ(recovered.size(), 1u);
        EXPECT_EQ(RecordsListTools::HasStems(recovered[0]), finished);
        EXPECT_TRUE(TempLeftovers().empty());
        // A finished take gives the MP3, the master and eight channels, ten in all. A killed one
        // gives just the MP3.
        EXPECT_EQ(FilesIn(RecordsListTools::RecordsDirectory()).size(), finished ? 10u : 1u);
    }
}

TEST_F(StemStore, TheOptionIsReadAsStoredAndAnythingElseMeansOff) {
    auto& store = os::KeyValueStore::Instance();
    EXPECT_FALSE(screens::LoadRecordStems()) << "off by default";
    struct Case {
        const char* what;
        void (*set)(os::KeyValueStore&);
        bool on;
        bool warned;
    };
    // Only 1 turns the option on, as a number or as text, and 0 turns it off quietly. Other values
    // also mean off but leave a warning in the log.
    const Case cases[] = {
        {"1", [](os::KeyValueStore& s) { s.SetInt("record_stems", 1); }, true, false},
        {"0", [](os::KeyValueStore& s) { s.SetInt("record_stems", 0); }, false, false},
        {"text 1", [](os::KeyValueStore& s) { s.SetString("record_stems", "1"); }, true, false},
        {"text 0", [](os::KeyValueStore& s) { s.SetString("record_stems", "0"); }, false, false},
        {"2", [](os::KeyValueStore& s) { s.SetInt("record_stems", 2); }, false, true},
        {"-1", [](os::KeyValueStore& s) { s.SetInt("record_stems", -1); }, false, true},
        {"yes", [](os::KeyValueStore& s) { s.SetString("record_stems", "yes"); }, false, true},
        {"0.5", [](os::KeyValueStore& s) { s.SetFloat("record_stems", 0.5); }, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.set(store);
        // Capturing begins after the value is stored, so the warning has to come from loading it.
        core::LogCapture logs;
        EXPECT_EQ(screens::LoadRecordStems(), c.on);
        EXPECT_EQ(logs.ContainsSubstring("setting record_stems is"), c.warned);
    }
    ASSERT_TRUE(screens::StoreRecordStems(true));
    EXPECT_TRUE(screens::LoadRecordStems());
    ASSERT_TRUE(screens::StoreRecordStems(false));
    EXPECT_FALSE(screens::LoadRecordStems());
}

TEST_F(StemStore, ExportCopiesEveryFileIntoANewFolderAndNumbersAClash) {
    WriteTake(true);
    RecordsListTools::SaveTmpRecord("Beat", "00:01");
    std::vector<std::string> files = RecordsListTools::GetStemFiles("Beat");
    // The stem list does not include the MP3, so it is added to make the ten files that an export
    // should contain.
    files.insert(files.begin(), RecordsListTools::GetAbsFilenameForRecord("Beat"));
    const fs::path music = dir.Path() / "Music";
    // The first export takes "Beat". The second finds "Beat" and "Beat (2)" in use and moves on to
    // "Beat (3)".
    fs::create_directories(music / "Beat (2)");  // taken by something else
    const std::string first = recordings::RecordExport::CopyToNewFolder(files, "Beat", music);
    const std::string second = recordings::RecordExport::CopyToNewFolder(files, "Beat", music);
    EXPECT_EQ(first, (music / "Beat").string());
    EXPECT_EQ(second, (music / "Beat (3)").string());
    std::vector<std::string> expected = RecordFileNames("Beat");
    EXPECT_EQ(FilesIn(first), expected);
    EXPECT_EQ(FilesIn(second), expected);
    for (const std::string& f : files)
        EXPECT_EQ(Read(fs::path(first) / fs::path(f).filename()), Read(f)) << f;
    // The originals stay, and nothing hidden is left beside the exports.
    EXPECT_EQ(FilesIn(RecordsListTools::RecordsDirectory()), expected);
    // The iterator also lists names starting with a dot, so a hidden working folder would make
    // this comparison fail.
    EXPECT_EQ(FilesIn(music), (std::vector<std::string>{"Beat", "Beat (2)", "Beat (3)"}));
}

TEST_F(StemStore, AnExportThatFailsLeavesNothingBehindAndSaysWhy) {
    WriteTake(true);
    RecordsListTools::SaveTmpRecord("Beat", "00:01");
    std::vector<std::string> files = RecordsListTools::GetStemFiles("Beat");
    const fs::path music = dir.Path() / "Music";
    fs::create_directories(music);
    auto& ops = recordings::RecordFileOps::Current();
    static int writes;
    writes = 0;
    ops.write = [](int fd, const void* data, unsigned long size) -> long {
        // Each file holds a few bytes and takes one write. The master and channels 1 to 3 use up
        // the four allowed, so the fifth write, for channel 4, fails as the first case expects.
        if (++writes > 4) {
            errno = ENOSPC;
            return -1;
        }
        return ::write(fd, data, size);
    };
    struct Case {
        const char* what;
        std::string name;
        fs::path parent;
        const char* message;
    };
    const Case cases[] = {
        {"full disk", "Beat", music, "cannot copy Beat.ch4.flac: No space left on device"},
        {"no such folder", "Beat", music / "gone", "No such file or directory"},
        {"a file, not a folder", "Beat", files[0], "not a folder"},
        {"a path for a name", "../Beat", music, "not a folder name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without the reset the count would still be past the limit after the first case, and the
        // disk would be full for the later ones as well.
        writes = 0;
        try {
            recordings::RecordExport::CopyToNewFolder(files, c.name, c.parent);
            // Reached only if the call did not throw. It records a failure without leaving the
            // loop, so the remaining cases still run.
            ADD_FAILURE() << "no error";
        } catch (const recordings::RecordStoreError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("cannot export \"" + c.name + "\""),
                      std::string::npos)
                << e.what();
        }
        // Checked after each case, so a half-filled folder is pinned to the case that left it.
        EXPECT_TRUE(FilesIn(music).empty());
    }
}
