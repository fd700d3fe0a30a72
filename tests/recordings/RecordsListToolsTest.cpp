// The record store on a private data directory.

#include "recordings/RecordsListTools.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

#include "os/DataDir.h"
#include "os/KeyValueStore.h"
#include "recordings/RecordFileOps.h"
#include "settings/GlobalSettings.h"
#include "settings/SettingsError.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using recordings::RecordsListTools;

namespace {

// Points the app's data directory at a temporary one for each test, so records, the temp record
// and stored lengths stay apart from the user's own.
class RecordStore : public ::testing::Test {
  protected:
    void SetUp() override { os::SetDataDirOverride(dir.Path()); }
    void TearDown() override { os::SetDataDirOverride({}); }

    // Worked out from the settings, not asked of the store, so looking at the path does not create
    // the directory.
    fs::path RecordsDir() const {
        return dir.Path() / settings::GlobalSettings::Instance().RecordsListDirectory;
    }
    // Makes the parent directories too; a path below "Stuck.mp3" therefore turns that name into a
    // directory.
    void Touch(const fs::path& p, const std::string& content = "x") {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << content;
    }
    void WriteTemp(const std::string& content) {
        Touch(RecordsListTools::GetTempRecordAbsFilename(), content);
    }
    static std::string Read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }

    testsupport::TempDir dir;
};

}  // namespace

// The listing itself makes the directory, so a first start with no records gives an empty list and
// not an error.
TEST_F(RecordStore, MissingDirectoryIsCreatedAndListsEmpty) {
    ASSERT_FALSE(fs::exists(RecordsDir()));
    EXPECT_TRUE(RecordsListTools::GetRecords().empty());
    EXPECT_TRUE(fs::is_directory(RecordsDir()));
}

// Keeping the temp record outside the records directory is what hides an unfinished take from the
// list.
TEST_F(RecordStore, TempRecordLivesInTheBaseDirectoryAndIsNeverListed) {
    const fs::path temp = RecordsListTools::GetTempRecordAbsFilename();
    EXPECT_EQ(temp.parent_path(), dir.Path());
    WriteTemp("pcm");
    EXPECT_TRUE(RecordsListTools::GetRecords().empty());
}

// The plain name comes first, then (1), (2) and so on; gaps are filled, so with "Trap" and
// "Trap(2)" taken the answer is "Trap(1)".
TEST_F(RecordStore, DefaultNamesTakeTheLowestFreeNumber) {
    struct Case {
        std::vector<std::string> files;
        std::string expected;
    };
    const Case cases[] = {
        {{}, "Trap"},
        {{"Trap.mp3", "Trap(2).mp3"}, "Trap(1)"},
        {{"Trap(1).mp3"}, "Trap"},
        {{"Trap.mp3", "Trap(1).mp3", "Trap(2).mp3"}, "Trap(3)"},
        {{"House.mp3", "trap.mp3"}, "Trap"},  // case-sensitive, other presets ignored
        {{"Trap.wav"}, "Trap"},               // "Trap.wav" names a record "Trap.wav", not "Trap"
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        // Files of the case before would take up numbers, so each case starts without the
        // directory; for the empty case it stays missing.
        fs::remove_all(RecordsDir());
        for (auto& f : c.files)
            Touch(RecordsDir() / f);
        EXPECT_EQ(RecordsListTools::GenerateDefaultRecordName("Trap"), c.expected);
    }
}

TEST_F(RecordStore, SaveMovesTheTempFileAndStoresTheLength) {
    WriteTemp("mp3 bytes");
    // The dot in the name is deliberate input: only the ".mp3" at the end may be treated as the
    // extension. If the name were cut at its first dot, "Beat.2" would come back as "Beat" and
    // lose its length key.
    RecordsListTools::SaveTmpRecord("Beat.2", "03:07");
    EXPECT_FALSE(fs::exists(RecordsListTools::GetTempRecordAbsFilename()));
    EXPECT_TRUE(RecordsListTools::IsRecordExists("Beat.2"));
    auto records = RecordsListTools::GetRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].recordName, "Beat.2");
    EXPECT_EQ(records[0].recordLength, "03:07");
    const std::string abs = RecordsListTools::GetAbsFilenameForRecord("Beat.2");
    EXPECT_EQ(fs::path(abs).filename(), "Beat.2.mp3");
    // The file name and the record name must turn into each other without loss, as the length is
    // stored under the record name.
    EXPECT_EQ(RecordsListTools::GetRecordName(abs), "Beat.2");
    EXPECT_EQ(os::KeyValueStore::Instance().GetString("reclen_Beat.2"), "03:07");
}

TEST_F(RecordStore, FailedSaveLeavesNoLengthKeyAndNeverOverwrites) {
    // No temp file.
    EXPECT_THROW(RecordsListTools::SaveTmpRecord("A", "00:10"), recordings::RecordStoreError);
    // The save stores the length before it moves the file, so a failure has to take the key back.
    EXPECT_FALSE(os::KeyValueStore::Instance().HasKey("reclen_A"));
    // A record of that name already exists: it is kept as it was.
    Touch(RecordsDir() / "B.mp3", "old");
    WriteTemp("new");
    EXPECT_THROW(RecordsListTools::SaveTmpRecord("B", "00:20"), recordings::RecordStoreError);
    std::ifstream in(RecordsDir() / "B.mp3");
    std::string content((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(content, "old");
    EXPECT_FALSE(os::KeyValueStore::Instance().HasKey("reclen_B"));
    // The refused take is still in the temp file, so it can be saved under another name.
    EXPECT_TRUE(fs::exists(RecordsListTools::GetTempRecordAbsFilename()));
}

TEST_F(RecordStore, AKillRightAfterTheMoveLeavesNoRecordWithoutItsLength) {
    // The moment the record appears under its name, its length is already stored: a
    // process killed right then leaves a whole record.
    static bool lengthStoredAtMove;
    lengthStoredAtMove = false;
    // Looks at the key store at the very moment of the move, then does the real rename. The lambda
    // captures nothing, which is why the flag is static and is reset by hand above.
    recordings::RecordFileOps::Current().renameNoReplace = [](const char* from, const char* to) {
        lengthStoredAtMove = os::KeyValueStore::Instance().HasKey("reclen_Take");
        return recordings::RecordFileOps::System().renameNoReplace(from, to);
    };
    // Restores the real operations in a destructor, so they come back even when the test is left
    // early by an exception.
    struct Restore {
        ~Restore() { recordings::RecordFileOps::Current() = recordings::RecordFileOps::System(); }
    } restore;
    WriteTemp("mp3 bytes");
    RecordsListTools::SaveTmpRecord("Take", "00:02");
    EXPECT_TRUE(lengthStoredAtMove);
    EXPECT_EQ(RecordsListTools::GetRecordLength("Take"), "00:02");
    // A move that fails takes the length back, or restores the one that was there.
    WriteTemp("again");
    // "Take" already exists, so the move is refused after "09:09" was stored over "00:02"; the old
    // value has to be put back, not just the key removed.
    EXPECT_THROW(RecordsListTools::SaveTmpRecord("Take", "09:09"), recordings::RecordStoreError);
    EXPECT_EQ(RecordsListTools::GetRecordLength("Take"), "00:02");
    fs::remove(RecordsListTools::GetTempRecordAbsFilename());
    EXPECT_THROW(RecordsListTools::SaveTmpRecord("Other", "01:00"), recordings::RecordStoreError)
        << "no temp record";
    EXPECT_FALSE(os::KeyValueStore::Instance().HasKey("reclen_Other"));
}

// A name becomes part of a path, so separators, dot names and the empty name are refused before a
// path is returned.
TEST_F(RecordStore, NamesCannotLeaveTheRecordsDirectory) {
    for (std::string bad : {"../escape", "a/b", "", "..", "."}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(RecordsListTools::GetAbsFilenameForRecord(bad), recordings::RecordStoreError);
    }
}

// The three records come about in a known order: one saved, one dropped in as a file, one saved.
// The dropped file has no stored length and lists with an empty one, and the text file is left
// out.
TEST_F(RecordStore, ListsNewestFirstOnlyMp3WithEmptyLengthForForeignFiles) {
    Touch(RecordsDir() / "notes.txt");
    WriteTemp("1");
    RecordsListTools::SaveTmpRecord("First", "00:01");
    // Creation times must differ: wait for the clock to move on.
    const auto t0 = fs::last_write_time(RecordsDir() / "First.mp3");
    while (fs::file_time_type::clock::now() <= t0 + std::chrono::milliseconds(20)) {
    }
    Touch(RecordsDir() / "Dropped In.mp3");
    while (fs::file_time_type::clock::now() <= t0 + std::chrono::milliseconds(40)) {
    }
    // The second take is written only after the wait, so both its writing and its saving come
    // later than the dropped-in file.
    WriteTemp("2");
    RecordsListTools::SaveTmpRecord("Second", "00:02");
    auto records = RecordsListTools::GetRecords();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].recordName, "Second");
    EXPECT_EQ(records[1].recordName, "Dropped In");
    EXPECT_EQ(records[1].recordLength, "");
    EXPECT_EQ(records[2].recordName, "First");
}

// Either half of a record may be missing: first the file is gone and the key has to go, then there
// is a file that never had a key.
TEST_F(RecordStore, DeleteRemovesKeyAndFileAndToleratesAMissingFile) {
    WriteTemp("x");
    RecordsListTools::SaveTmpRecord("Gone", "00:05");
    fs::remove(RecordsDir() / "Gone.mp3");
    EXPECT_NO_THROW(RecordsListTools::DeleteRecord("Gone"));
    EXPECT_FALSE(os::KeyValueStore::Instance().HasKey("reclen_Gone"));
    Touch(RecordsDir() / "NoKey.mp3");
    RecordsListTools::DeleteRecord("NoKey");
    EXPECT_FALSE(fs::exists(RecordsDir() / "NoKey.mp3"));
}

// An unknown record has an empty length. A length can be stored and replaced without a file of
// that name, as happens here.
TEST_F(RecordStore, SavedLengthCanBeRewritten) {
    EXPECT_EQ(RecordsListTools::GetRecordLength("Nope"), "");
    RecordsListTools::SaveRecordLength("Song", "01:00");
    RecordsListTools::SaveRecordLength("Song", "01:02");
    EXPECT_EQ(RecordsListTools::GetRecordLength("Song"), "01:02");
}

TEST_F(RecordStore, DeleteReportsEveryFailureButAMissingFile) {
    WriteTemp("x");
    RecordsListTools::SaveTmpRecord("Stuck", "00:05");
    // Something that cannot be removed where the record's file should be.
    fs::remove(RecordsDir() / "Stuck.mp3");
    // A directory with something in it cannot be unlinked like a file, which makes the delete fail
    // without touching permissions.
    Touch(RecordsDir() / "Stuck.mp3" / "inside");
    try {
        RecordsListTools::DeleteRecord("Stuck");
        // Reached only when no exception came, which would mean the failure went unreported.
        ADD_FAILURE() << "deleted";
    } catch (const recordings::RecordStoreError& e) {
        // The message has to name the path, so the user can find what is in the way.
        EXPECT_NE(std::string(e.what()).find((RecordsDir() / "Stuck.mp3").string()),
                  std::string::npos)
            << e.what();
    }
    // The record is still there, so it keeps its length.
    EXPECT_EQ(RecordsListTools::GetRecordLength("Stuck"), "00:05");
    // A missing file is no failure.
    fs::remove_all(RecordsDir() / "Stuck.mp3");
    EXPECT_NO_THROW(RecordsListTools::DeleteRecord("Stuck"));
    EXPECT_FALSE(os::KeyValueStore::Instance().HasKey("reclen_Stuck"));
}

namespace {

// A file system without no-replace renames, on which unlinking the listed paths fails.
std::set<std::string>* g_unlinkFails = nullptr;

// Makes the no-replace rename fail as it does on file systems without support for it, so that a
// save has to take its other way. Chosen paths can also be made impossible to unlink, to stop that
// way halfway through.
class RecordStoreWithoutNoReplaceRename : public RecordStore {
  protected:
    void SetUp() override {
        RecordStore::SetUp();
        // The unlink hook captures nothing and reaches this fixture's set through the global
        // pointer, so the pointer is set before the hook is installed.
        g_unlinkFails = &unlinkFails;
        auto& ops = recordings::RecordFileOps::Current();
        ops.renameNoReplace = [](const char*, const char*) {
            errno = EINVAL;
            return -1;
        };
        ops.unlink = [](const char* path) {
            if (g_unlinkFails->count(path)) {
                errno = EBUSY;
                return -1;
            }
            return recordings::RecordFileOps::System().unlink(path);
        };
    }
    void TearDown() override {
        // The hooks go before the pointer is cleared, because the unlink hook reads through it.
        recordings::RecordFileOps::Current() = recordings::RecordFileOps::System();
        g_unlinkFails = nullptr;
        RecordStore::TearDown();
    }
    // The number of names a file has: 1 means it stands alone, 2 that a record and the temp file
    // are the same file, 0 that there is no such file.
    static nlink_t Links(const fs::path& p) {
        struct stat st {};
        return stat(p.c_str(), &st) == 0 ? st.st_nlink : 0;
    }
    std::set<std::string> unlinkFails;
};

}  // namespace

// Whatever fails on the way, the saved record never stays one file with the temp record
// file: the next recording truncates that file, and would wipe the record with it.
TEST_F(RecordStoreWithoutNoReplaceRename, SaveNeverLeavesTheRecordSharedWithTheTempFile) {
    // The two flags choose which unlinks fail, and saved is the outcome expected. When only the
    // temp name is stuck, the record's name is taken back and the save fails. When neither name
    // can go, the record stays and the save counts as done, so the two names must no longer share
    // a file.
    struct Case {
        const char* name;
        bool tempUnlinkFails;
        bool recordUnlinkFails;
        bool saved;
    };
    const Case cases[] = {
        {"link and unlink work", false, false, true},
        {"the temp name cannot be removed", true, false, false},
        {"neither name can be removed", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = std::string("Take ") + c.name;
        const fs::path temp = RecordsListTools::GetTempRecordAbsFilename();
        const fs::path record = RecordsDir() / (name + ".mp3");
        // Emptied first, so a path blocked in the case before does not carry over.
        unlinkFails.clear();
        if (c.tempUnlinkFails)
            unlinkFails.insert(temp.string());
        if (c.recordUnlinkFails)
            unlinkFails.insert(record.string());
        WriteTemp("mp3 of " + name);
        bool threw = false;
        try {
            RecordsListTools::SaveTmpRecord(name, "00:42");
        } catch (const recordings::RecordStoreError& e) {
            threw = true;
            // The error must name the record's path, not just say that something failed.
            EXPECT_NE(std::string(e.what()).find(record.string()), std::string::npos) << e.what();
        }
        EXPECT_EQ(threw, !c.saved);
        EXPECT_EQ(RecordsListTools::IsRecordExists(name), c.saved);
        // The length follows the record: stored when it was saved, gone when it was not.
        EXPECT_EQ(os::KeyValueStore::Instance().HasKey("reclen_" + name), c.saved);
        if (fs::exists(temp)) {
            // The temp file may be gone or may still be there; if it is there, no other name may
            // share it.
            EXPECT_EQ(Links(temp), 1u);
        }
        if (c.saved) {
            EXPECT_EQ(Links(record), 1u);
            // The next recording starts by truncating the temp file.
            std::ofstream(temp, std::ios::binary | std::ios::trunc) << "next";
            // Tries out the harm itself: after the temp file was truncated and rewritten, the
            // record must still hold its own bytes.
            EXPECT_EQ(Read(record), "mp3 of " + name);
        } else {
            // After a failed save the take is whole under the temp name, ready for another try.
            EXPECT_EQ(Read(temp), "mp3 of " + name);
        }
        unlinkFails.clear();
        // std::filesystem does not go through the replaced unlink, so this works in the cases that
        // block it as well; a missing file is no error here.
        fs::remove(temp);
    }
    // No stray files in the records directory.
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(RecordsDir()))
        files.push_back(e.path().filename().string());
    // A directory is listed in no fixed order, so the names are sorted before comparing. The
    // failed case must not appear, nor any helper file.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"Take link and unlink work.mp3",
                                               "Take neither name can be removed.mp3"}));
}

// The promise not to overwrite must also hold without the rename that guarantees it: the old
// record, the new take and the missing length all stay as they were.
TEST_F(RecordStoreWithoutNoReplaceRename, SaveNeverReplacesAnExistingRecord) {
    Touch(RecordsDir() / "B.mp3", "old");
    WriteTemp("new");
    EXPECT_THROW(RecordsListTools::SaveTmpRecord("B", "00:20"), recordings::RecordStoreError);
    EXPECT_EQ(Read(RecordsDir() / "B.mp3"), "old");
    EXPECT_EQ(Read(RecordsListTools::GetTempRecordAbsFilename()), "new");
    EXPECT_FALSE(os::KeyValueStore::Instance().HasKey("reclen_B"));
}

// The records directory is a directory inside the data directory, never the data
// directory itself (the temp record file would list as a record) nor a place outside it.
TEST_F(RecordStore, RecordsDirectoryMustLieInsideTheDataDirectory) {
    nlohmann::json builtIn;
    std::ifstream(settings::GlobalSettings::ResourceFile()) >> builtIn;
    const fs::path outside = dir.Path() / "outside";
    // A copy of the settings in force, used both as the base for each bad variant and to go back
    // to after it.
    const auto original =
        std::make_shared<const settings::GlobalSettings>(settings::GlobalSettings::Instance());
    // These fail for different reasons. The first is absolute, and is refused although it points
    // into the data directory. "records/../../outside" looks nested but resolves to "../outside",
    // and "records/.." resolves to the data directory itself, as "." does.
    for (const std::string& bad : std::vector<std::string>{
             outside.string(), "../outside", "records/../../outside", ".", "records/..", ""}) {
        SCOPED_TRACE(bad);
        nlohmann::json json = builtIn;
        json["RecordsListDirectory"] = bad;
        try {
            settings::GlobalSettings::FromJson(json, "GlobalSettings.json");
            ADD_FAILURE() << "accepted";
        } catch (const settings::SettingsError& e) {
            // The message must name the field, so whoever edits the settings file knows which
            // entry to change.
            EXPECT_NE(std::string(e.what()).find("field \"RecordsListDirectory\""),
                      std::string::npos)
                << e.what();
        }
        // Settings made in code are checked where they are used.
        auto settings = std::make_shared<settings::GlobalSettings>(*original);
        // Set directly on the object, this value never passes through FromJson, so the store has
        // to refuse it by itself.
        settings->RecordsListDirectory = bad;
        settings::GlobalSettings::SetInstance(settings);
        EXPECT_THROW(RecordsListTools::GetRecords(), recordings::RecordStoreError);
        EXPECT_THROW(RecordsListTools::GetAbsFilenameForRecord("x"), recordings::RecordStoreError);
        settings::GlobalSettings::SetInstance(original);
        // The refusal must come before any directory is created; a check made afterwards would
        // leave this one behind.
        EXPECT_FALSE(fs::exists(outside));
    }
    settings::GlobalSettings::SetInstance(nullptr);
    // Nested directories inside are fine.
    nlohmann::json json = builtIn;
    // More than one level is allowed, as long as the path stays inside, and the value is kept as
    // written.
    json["RecordsListDirectory"] = "my/records";
    EXPECT_EQ(settings::GlobalSettings::FromJson(json, "GlobalSettings.json").RecordsListDirectory,
              "my/records");
}
