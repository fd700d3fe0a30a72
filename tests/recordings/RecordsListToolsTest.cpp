// The record store on a private data directory.

#include "recordings/RecordsListTools.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <fstream>

#include "os/DataDir.h"
#include "os/KeyValueStore.h"
#include "settings/GlobalSettings.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using recordings::RecordsListTools;

namespace {

class RecordStore : public ::testing::Test {
  protected:
    void SetUp() override { os::SetDataDirOverride(dir.Path()); }
    void TearDown() override { os::SetDataDirOverride({}); }

    fs::path RecordsDir() const {
        return dir.Path() / settings::GlobalSettings::Instance().RecordsListDirectory;
    }
    void Touch(const fs::path& p, const std::string& content = "x") {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << content;
    }
    void WriteTemp(const std::string& content) {
        Touch(RecordsListTools::GetTempRecordAbsFilename(), content);
    }

    testsupport::TempDir dir;
};

}  // namespace

TEST_F(RecordStore, MissingDirectoryIsCreatedAndListsEmpty) {
    ASSERT_FALSE(fs::exists(RecordsDir()));
    EXPECT_TRUE(RecordsListTools::GetRecords().empty());
    EXPECT_TRUE(fs::is_directory(RecordsDir()));
}

TEST_F(RecordStore, TempRecordLivesInTheBaseDirectoryAndIsNeverListed) {
    const fs::path temp = RecordsListTools::GetTempRecordAbsFilename();
    EXPECT_EQ(temp.parent_path(), dir.Path());
    WriteTemp("pcm");
    EXPECT_TRUE(RecordsListTools::GetRecords().empty());
}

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
        fs::remove_all(RecordsDir());
        for (auto& f : c.files)
            Touch(RecordsDir() / f);
        EXPECT_EQ(RecordsListTools::GenerateDefaultRecordName("Trap"), c.expected);
    }
}

TEST_F(RecordStore, SaveMovesTheTempFileAndStoresTheLength) {
    WriteTemp("mp3 bytes");
    RecordsListTools::SaveTmpRecord("Beat.2", "03:07");
    EXPECT_FALSE(fs::exists(RecordsListTools::GetTempRecordAbsFilename()));
    EXPECT_TRUE(RecordsListTools::IsRecordExists("Beat.2"));
    auto records = RecordsListTools::GetRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].recordName, "Beat.2");
    EXPECT_EQ(records[0].recordLength, "03:07");
    const std::string abs = RecordsListTools::GetAbsFilenameForRecord("Beat.2");
    EXPECT_EQ(fs::path(abs).filename(), "Beat.2.mp3");
    EXPECT_EQ(RecordsListTools::GetRecordName(abs), "Beat.2");
    EXPECT_EQ(os::KeyValueStore::Instance().GetString("reclen_Beat.2"), "03:07");
}

TEST_F(RecordStore, FailedSaveLeavesNoLengthKeyAndNeverOverwrites) {
    // No temp file.
    EXPECT_THROW(RecordsListTools::SaveTmpRecord("A", "00:10"), recordings::RecordStoreError);
    EXPECT_FALSE(os::KeyValueStore::Instance().HasKey("reclen_A"));
    // A record of that name already exists: it is kept as it was.
    Touch(RecordsDir() / "B.mp3", "old");
    WriteTemp("new");
    EXPECT_THROW(RecordsListTools::SaveTmpRecord("B", "00:20"), recordings::RecordStoreError);
    std::ifstream in(RecordsDir() / "B.mp3");
    std::string content((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(content, "old");
    EXPECT_FALSE(os::KeyValueStore::Instance().HasKey("reclen_B"));
    EXPECT_TRUE(fs::exists(RecordsListTools::GetTempRecordAbsFilename()));
}

TEST_F(RecordStore, NamesCannotLeaveTheRecordsDirectory) {
    for (std::string bad : {"../escape", "a/b", "", "..", "."}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(RecordsListTools::GetAbsFilenameForRecord(bad), recordings::RecordStoreError);
    }
}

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
    WriteTemp("2");
    RecordsListTools::SaveTmpRecord("Second", "00:02");
    auto records = RecordsListTools::GetRecords();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].recordName, "Second");
    EXPECT_EQ(records[1].recordName, "Dropped In");
    EXPECT_EQ(records[1].recordLength, "");
    EXPECT_EQ(records[2].recordName, "First");
}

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

TEST_F(RecordStore, SavedLengthCanBeRewritten) {
    EXPECT_EQ(RecordsListTools::GetRecordLength("Nope"), "");
    RecordsListTools::SaveRecordLength("Song", "01:00");
    RecordsListTools::SaveRecordLength("Song", "01:02");
    EXPECT_EQ(RecordsListTools::GetRecordLength("Song"), "01:02");
}
