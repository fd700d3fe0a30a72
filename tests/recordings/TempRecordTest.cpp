// The temp record of a process: created exclusively and never through a link, and the
// leftovers of processes that died (or quit with an unsaved take) recovered at start-up.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "Mp3Fixture.h"
#include "codec/Mp3Decoder.h"
#include "codec/Mp3FileWriter.h"
#include "core/Log.h"
#include "os/DataDir.h"
#include "os/KeyValueStore.h"
#include "recordings/RecordsListTools.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using recordings::RecordsListTools;

namespace {

class TempRecord : public ::testing::Test {
  protected:
    void SetUp() override { os::SetDataDirOverride(dir.Path()); }
    void TearDown() override { os::SetDataDirOverride({}); }

    static void Write(const fs::path& p, const std::string& content) {
        std::ofstream(p, std::ios::binary) << content;
    }
    static std::string Read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }
    // The id of a process that has ended (a child that exited and was reaped).
    static pid_t DeadPid() {
        const pid_t child = ::fork();
        if (child == 0)
            ::_exit(0);
        int status = 0;
        ::waitpid(child, &status, 0);
        return child;
    }
    fs::path TempOf(pid_t pid) const {
        return dir.Path() / ("record_tmp." + std::to_string(pid) + ".mp3");
    }
    // What a recorder had written when it was killed: the whole frames of `seconds` of a
    // tone, the info frame not filled in, and the first bytes of one more frame.
    static void WriteCutShortTake(const fs::path& to, double seconds) {
        const fs::path scratch = to.string() + ".scratch";
        codec::Mp3FileWriter writer(scratch.string(), codec::WaveFormat::Pcm16(48000, 2));
        std::vector<int16_t> block(1024 * 2);
        const auto frames = static_cast<size_t>(seconds * 48000);
        for (size_t at = 0; at < frames; at += 1024) {
            for (size_t i = 0; i < 1024; ++i)
                block[2 * i] = block[2 * i + 1] = static_cast<int16_t>(
                    12000 * std::sin(2 * M_PI * 440.0 * static_cast<double>(at + i) / 48000));
            if (writer.FreeBytes() < block.size() * 2)
                writer.Flush();
            ASSERT_TRUE(
                writer.Write(reinterpret_cast<const uint8_t*>(block.data()), block.size() * 2));
        }
        writer.Flush();
        std::string bytes = Read(scratch);
        bytes += bytes.substr(bytes.size() / 2, 300);  // a frame cut short
        Write(to, bytes);
        writer.Dispose();
        fs::remove(scratch);
    }

    testsupport::TempDir dir;
};

}  // namespace

TEST_F(TempRecord, EachProcessHasItsOwnTempRecordBesideTheRecords) {
    const fs::path temp = RecordsListTools::GetTempRecordAbsFilename();
    EXPECT_EQ(temp.parent_path(), dir.Path());
    EXPECT_EQ(temp.filename(), "record_tmp." + std::to_string(::getpid()) + ".mp3");
    Write(temp, "take");
    EXPECT_TRUE(RecordsListTools::GetRecords().empty());
}

TEST_F(TempRecord, IsCreatedNewAndNeverThroughALink) {
    const fs::path temp = RecordsListTools::GetTempRecordAbsFilename();
    // Nothing there, and this process's earlier take (replaced, not written into).
    for (bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "earlier take" : "nothing there");
        if (earlier)
            Write(temp, "earlier take");
        const int fd = RecordsListTools::CreateTempRecordFile();
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "new", 3), 3);
        ::close(fd);
        EXPECT_EQ(Read(temp), "new");
        fs::remove(temp);
    }
    // A link (to a file of the user's, or dangling) or a directory is refused and kept.
    const fs::path victim = dir.Path() / "victim.txt";
    Write(victim, "precious");
    struct Case {
        const char* what;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"link to a file", [&] { fs::create_symlink(victim, temp); }},
        {"dangling link", [&] { fs::create_symlink(dir.Path() / "nowhere", temp); }},
        {"directory", [&] { fs::create_directory(temp); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        EXPECT_THROW(RecordsListTools::CreateTempRecordFile(), recordings::RecordStoreError);
        EXPECT_TRUE(fs::exists(fs::symlink_status(temp)));
        fs::remove(temp);
    }
    EXPECT_EQ(Read(victim), "precious");
    EXPECT_FALSE(fs::exists(dir.Path() / "nowhere"));
}

TEST_F(TempRecord, AtExitAnUnsavedTakeStaysAndAnEmptyOneGoes) {
    const fs::path temp = RecordsListTools::GetTempRecordAbsFilename();
    // The take's lossless files go and stay with it.
    const fs::path master = RecordsListTools::GetTempStemAbsFilenames(8, ".flac")[0];
    Write(temp, "");
    Write(master, "flac");
    RecordsListTools::KeepTempRecordAtExit();
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_FALSE(fs::exists(master));
    core::LogCapture log;
    Write(temp, "take");
    Write(master, "flac");
    RecordsListTools::KeepTempRecordAtExit();
    EXPECT_EQ(Read(temp), "take");
    EXPECT_EQ(Read(master), "flac");
    EXPECT_TRUE(log.ContainsSubstring("an unsaved recording was kept at " + temp.string()));
}

TEST_F(TempRecord, LeftoversOfDeadProcessesBecomeRecordsThatDecode) {
    struct Case {
        const char* what;
        bool cutShort;
    };
    for (const Case c : {Case{"finished take", false}, Case{"killed mid-take", true}}) {
        SCOPED_TRACE(c.what);
        fs::remove_all(RecordsListTools::RecordsDirectory());
        const fs::path leftover = TempOf(DeadPid());
        if (c.cutShort)
            WriteCutShortTake(leftover, 3.0);
        else
            recordingstest::WriteMp3(leftover.string(), recordingstest::Mp3Tone(3.0, 48000));
        const auto recovered = RecordsListTools::RecoverLeftoverTempRecords();
        ASSERT_EQ(recovered.size(), 1u);
        EXPECT_EQ(recovered[0].rfind("Recovered take 20", 0), 0u) << recovered[0];
        EXPECT_FALSE(fs::exists(leftover));
        EXPECT_FALSE(fs::exists(RecordsListTools::GetTempRecordAbsFilename()));
        const auto records = RecordsListTools::GetRecords();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].recordName, recovered[0]);
        EXPECT_EQ(records[0].recordLength, "00:03");
        // An independent decoder hears the take: 3 s (a killed take loses at most the
        // frames still in the encoder, and gains the encoder's delay without its tag).
        const codec::PcmBuffer pcm =
            codec::DecodeMp3File(RecordsListTools::GetAbsFilenameForRecord(recovered[0]));
        const double seconds = static_cast<double>(pcm.Frames()) / pcm.sampleRate;
        EXPECT_NEAR(seconds, 3.0, c.cutShort ? 0.1 : 0.001);
        double energy = 0;
        for (int16_t s : pcm.samples)
            energy += static_cast<double>(s) * s;
        EXPECT_GT(std::sqrt(energy / static_cast<double>(pcm.samples.size())), 3000.0);
    }
}

TEST_F(TempRecord, EmptyBrokenAndLinkedLeftoversAreRemovedAndLiveOnesStay) {
    const fs::path empty = TempOf(DeadPid());
    const fs::path garbage = TempOf(DeadPid());
    const fs::path link = TempOf(DeadPid());
    const fs::path live = TempOf(::getppid());
    const fs::path victim = dir.Path() / "victim.mp3";
    Write(empty, "");
    Write(garbage, std::string(5000, 'x'));
    Write(victim, "precious");
    fs::create_symlink(victim, link);
    Write(live, "a take in progress");
    Write(dir.Path() / "record_tmp.notapid.mp3", "someone else's");
    EXPECT_TRUE(RecordsListTools::RecoverLeftoverTempRecords().empty());
    EXPECT_FALSE(fs::exists(empty));
    EXPECT_FALSE(fs::exists(garbage));
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
    EXPECT_EQ(Read(victim), "precious");
    EXPECT_EQ(Read(live), "a take in progress");
    EXPECT_TRUE(fs::exists(dir.Path() / "record_tmp.notapid.mp3"));
    EXPECT_TRUE(RecordsListTools::GetRecords().empty());
}
