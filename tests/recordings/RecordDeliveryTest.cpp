// Saving a take into the records directory when the move cannot be a rename (a records
// directory on another disk) and the copy fails: the real cause is reported, the take stays
// where it was and no half copy is left.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "os/DataDir.h"
#include "os/KeyValueStore.h"
#include "recordings/RecordFileOps.h"
#include "recordings/RecordsListTools.h"
#include "settings/GlobalSettings.h"
#include "support/ParamName.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using recordings::RecordFileOps;
using recordings::RecordsListTools;

namespace {

// The write hook captures nothing, so the error it should fail with is kept here; 0 lets the
// writes through.
int g_writeErrno = 0;

struct CopyCase {
    const char* name;
    int writeErrno;       // 0: the copy's writes work
    const char* message;  // in the error when the save fails
};

// Replaces the file operations that the record store uses, so that a records directory on another
// disk and a failing disk can be played through on one ordinary temporary directory.
class RecordDelivery : public ::testing::TestWithParam<CopyCase> {
  protected:
    void SetUp() override {
        os::SetDataDirOverride(dir.Path());
        g_writeErrno = GetParam().writeErrno;
        auto& ops = RecordFileOps::Current();
        // The records directory is on another file system: no rename reaches it.
        ops.renameNoReplace = [](const char* from, const char* to) {
            // Only the take's own move is refused, with the error a rename across file systems
            // gives. A rename whose source has ".copy" in its name is the finished copy taking its
            // final name, and that one goes through.
            if (std::string(from).find(".copy") != std::string::npos)
                return RecordFileOps::System().renameNoReplace(from, to);
            errno = EXDEV;
            return -1;
        };
        ops.write = [](int fd, const void* data, unsigned long size) -> long {
            if (g_writeErrno != 0) {
                errno = g_writeErrno;
                return -1;
            }
            return RecordFileOps::System().write(fd, data, size);
        };
    }
    void TearDown() override {
        // The table of operations is shared by the process, so the real ones must come back or
        // later tests would run on the failing ones.
        RecordFileOps::Current() = RecordFileOps::System();
        os::SetDataDirOverride({});
    }
    // A file that cannot be opened reads as an empty string.
    static std::string Read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }

    testsupport::TempDir dir;
};

TEST_P(RecordDelivery, CopiesAcrossOrKeepsTheTakeAndSaysWhy) {
    const CopyCase& c = GetParam();
    const fs::path temp = RecordsListTools::GetTempRecordAbsFilename();
    const std::string take(200000, 't');
    // The stream is a temporary that closes at the end of this statement, so the whole take is on
    // disk before the save begins.
    std::ofstream(temp, std::ios::binary) << take;
    const fs::path records = RecordsListTools::RecordsDirectory();

    std::string error;
    // Only the store's own error type is caught; an exception of another type fails the test. The
    // text stays empty when the save works.
    try {
        RecordsListTools::SaveTmpRecord("Take", "00:04");
    } catch (const recordings::RecordStoreError& e) {
        error = e.what();
    }
    if (c.writeErrno == 0) {
        EXPECT_EQ(error, "");
        EXPECT_TRUE(Read(records / "Take.mp3") == take);
        EXPECT_FALSE(fs::exists(temp));
        EXPECT_EQ(os::KeyValueStore::Instance().GetString("reclen_Take"), "00:04");
    } else {
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_NE(error.find("the recording is still at " + temp.string()), std::string::npos)
            << error;
        // Compared inside EXPECT_TRUE, so a mismatch does not print 200000 bytes.
        EXPECT_TRUE(Read(temp) == take) << "the take was changed";
        EXPECT_FALSE(RecordsListTools::IsRecordExists("Take"));
        // A length without its record would be a leftover, so a failed save must not leave one
        // stored.
        EXPECT_FALSE(os::KeyValueStore::Instance().HasKey("reclen_Take"));
    }
    // Holds for both outcomes: a copy that worked has been renamed, and a failed one has been
    // removed.
    for (const auto& e : fs::directory_iterator(records))
        EXPECT_EQ(e.path().filename().string().find(".copy"), std::string::npos) << e.path();
}

// Test names may hold only letters, digits and underscores, so the readable case names go through
// ParamName.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecordDelivery,
    ::testing::Values(CopyCase{"the copy works", 0, ""},
                      CopyCase{"the disk is full", ENOSPC, "No space left on device"},
                      CopyCase{"the quota is used up", EDQUOT, "Disk quota exceeded"},
                      CopyCase{"the disk fails", EIO, "Input/output error"}),
    [](const auto& info) { return testsupport::ParamName(info.param.name); });

}  // namespace
