// Lossless takes: the master and every channel's stem as FLAC beside the MP3, from the same
// blocks. Measured: the stems add up to the master through a neutral master chain, the
// files start on the MP3's first sample (after the encoder delay its LAME tag gives), the
// files are valid for an independent tool, and a full disk costs the stems, not the MP3.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "codec/Mp3Decoder.h"
#include "core/Async.h"
#include "core/Log.h"
#include "os/DataDir.h"
#include "os/TestChild.h"
#include "recordings/RecordsListTools.h"
#include "support/CountingAllocator.h"
#include "support/SoundFile.h"

using engine::SoundEngineController;
using recordings::RecordsListTools;
using namespace enginetest;
namespace fs = std::filesystem;

namespace {

using Audio = testsupport::SoundFileAudio;

Audio ReadAudio(const std::string& path) {
    Audio a;
    std::string error;
    if (!testsupport::ReadSoundFile(path, a, error))
        ADD_FAILURE() << error;
    return a;
}

std::string RunCommand(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return out;
    char buf[512];
    while (fgets(buf, sizeof buf, p))
        out += buf;
    out += "exit=" + std::to_string(pclose(p));
    return out;
}

double Energy(const std::vector<float>& s) {
    double e = 0;
    for (float v : s)
        e += static_cast<double>(v) * v;
    return e;
}

class LosslessTake : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        LoadAllAndWaitReady();
    }

    // Four channels play from silence into the take (a sharp onset for the alignment);
    // each at a quarter of full level, so the limiter never acts and the master chain is a
    // pure delay once the low-pass is out of it.
    void RecordFourChannels(int frames) {
        h.Engine().FxUnit(engine::FxType::LPF).SetBypass(true);
        for (int c = 0; c < 4; ++c)
            h.Engine().SetChannelVolume(c, 0.25f);
        h.Engine().SetRecordStems(true);
        h.Engine().StartRecord();
        h.Frames(6);
        for (int c = 0; c < 4; ++c)
            h.Engine().PressLoop(c * kY + c % 3);
        h.Frames(frames);
        auto stop = h.Engine().StopRecord();
        ASSERT_TRUE(h.WaitUntil([&] { return stop.IsDone(); }));
        stop.Result();
    }

    static std::vector<std::string> TempStems() {
        return RecordsListTools::GetTempStemAbsFilenames(kX, ".flac");
    }
};

}  // namespace

TEST_F(LosslessTake, StemsSumToTheMasterAndEveryFileStartsOnTheMp3sFirstSample) {
    RecordFourChannels(90);
    const std::vector<std::string> files = TempStems();
    ASSERT_EQ(files.size(), 1u + kX);
    const Audio master = ReadAudio(files[0]);
    const codec::PcmBuffer mp3 = codec::DecodeMp3File(RecordsListTools::GetTempRecordAbsFilename());
    const auto counts = SoundEngineController::GetRecordCounts();
    ASSERT_EQ(master.rate, 48000);
    ASSERT_EQ(master.channels, 2);
    // Every file holds exactly the frames the MP3 holds once its LAME tag's delay and
    // padding are taken off.
    EXPECT_EQ(master.Frames(), counts.framesWritten);
    EXPECT_EQ(master.Frames(), mp3.Frames());
    std::vector<float> sum(master.samples.size(), 0.0f);
    for (int c = 0; c < kX; ++c) {
        SCOPED_TRACE(files[1 + c]);
        EXPECT_FALSE(fs::exists(files[1 + c] + ".part"));
        const Audio stem = ReadAudio(files[1 + c]);
        ASSERT_EQ(stem.Frames(), master.Frames());
        ASSERT_EQ(stem.channels, 2);
        if (c < 4)
            EXPECT_GT(Energy(stem.samples), 1.0) << "channel " << c << " plays";
        else  // its loops run with the others, at the engine's silent volume
            EXPECT_LT(Energy(stem.samples), 1e-4) << "channel " << c << " is silent";
        for (size_t i = 0; i < sum.size(); ++i)
            sum[i] += stem.samples[i];
    }
    // Each file is quantised to 24 bits (half a step, 3e-8, each): nine of them and float
    // rounding stay far below 1e-5 (-100 dBFS).
    float worst = 0;
    size_t worstAt = 0;
    for (size_t i = 0; i < sum.size(); ++i) {
        const float d = std::fabs(sum[i] - master.samples[i]);
        if (d > worst) {
            worst = d;
            worstAt = i / 2;
        }
    }
    EXPECT_LT(worst, 1e-5f) << "at frame " << worstAt;
    EXPECT_GT(Energy(master.samples), 10.0);

    // The loops start from silence inside the take: the decoded MP3 matches the master
    // best at lag 0 around that onset and later, and so does the sum of the stems.
    std::vector<float> decoded(mp3.samples.size());
    for (size_t i = 0; i < decoded.size(); ++i)
        decoded[i] = mp3.samples[i] / 32768.0f;
    size_t onset = 0;
    while (onset < master.Frames() && std::fabs(master.samples[2 * onset]) < 1e-3f)
        ++onset;
    ASSERT_GT(onset, 1000u) << "the take starts in silence";
    ASSERT_LT(onset + 24000, master.Frames());
    EXPECT_EQ(testsupport::BestLagOfLeft(master.samples, decoded, onset - 500, 4000, 1200), 0);
    EXPECT_EQ(testsupport::BestLagOfLeft(master.samples, decoded, onset + 20000, 4000, 1200), 0);
    EXPECT_EQ(testsupport::BestLagOfLeft(master.samples, sum, onset - 500, 4000, 200), 0);
}

TEST_F(LosslessTake, FilesPassFlacsOwnTestAndFfprobeSeesTheirFormat) {
    RecordFourChannels(60);
    const std::vector<std::string> files = TempStems();
    const size_t frames = ReadAudio(files[0]).Frames();
    ASSERT_GT(frames, 0u);
    std::string list;
    for (const std::string& f : files)
        list += " '" + f + "'";
    const std::string test = RunCommand("flac -t -s" + list + " 2>&1");
    EXPECT_NE(test.find("exit=0"), std::string::npos) << test;
    for (const std::string& f : files) {
        SCOPED_TRACE(f);
        const std::string probe = RunCommand(
            "ffprobe -v error -select_streams a:0 -show_entries "
            "stream=codec_name,sample_rate,channels,bits_per_raw_sample,duration_ts -of "
            "default=nw=1 '" +
            f + "' 2>&1");
        EXPECT_NE(probe.find("codec_name=flac"), std::string::npos) << probe;
        EXPECT_NE(probe.find("sample_rate=48000"), std::string::npos) << probe;
        EXPECT_NE(probe.find("channels=2"), std::string::npos) << probe;
        EXPECT_NE(probe.find("bits_per_raw_sample=24"), std::string::npos) << probe;
        EXPECT_NE(probe.find("duration_ts=" + std::to_string(frames)), std::string::npos) << probe;
    }
}

TEST_F(LosslessTake, WithStemsOffATakeWritesNoneAndDropsAnEarlierTakes) {
    RecordFourChannels(30);
    ASSERT_TRUE(fs::exists(TempStems()[0]));
    h.Engine().SetRecordStems(false);
    h.Engine().StartRecord();
    // The earlier take's files go at once: they never join this take's MP3.
    for (const std::string& f : TempStems())
        EXPECT_FALSE(fs::exists(f)) << f;
    h.Frames(30);
    auto stop = h.Engine().StopRecord();
    ASSERT_TRUE(h.WaitUntil([&] { return stop.IsDone(); }));
    stop.Result();
    for (const std::string& f : TempStems())
        EXPECT_FALSE(fs::exists(f)) << f;
    EXPECT_GT(codec::DecodeMp3File(RecordsListTools::GetTempRecordAbsFilename()).Frames(), 0u);
}

// The mixer thread only copies into the writer's ring: rendering a take with stems
// allocates nothing (a counting allocator watches the thread that renders).
TEST_F(LosslessTake, RenderingATakeWithStemsAllocatesNothing) {
    if (!testsupport::CountingAllocatorAvailable())
        GTEST_SKIP() << "sanitizer build: no counting allocator";
    h.Engine().SetRecordStems(true);
    for (int c = 0; c < 4; ++c)
        h.Engine().PressLoop(c * kY);
    h.Engine().StartRecord();
    h.Frames(3);
    std::vector<float> out(2 * EngineHarness::kFramesPerTick);
    size_t total = 0;
    for (int i = 0; i < 120; ++i) {
        {
            testsupport::AllocationScope counted;
            h.System().RenderFrames(EngineHarness::kFramesPerTick, out.data());
            total += counted.Count();
        }
        h.Frame();
    }
    EXPECT_EQ(total, 0u);
    auto stop = h.Engine().StopRecord();
    ASSERT_TRUE(h.WaitUntil([&] { return stop.IsDone(); }));
    stop.Result();
    const auto counts = SoundEngineController::GetRecordCounts();
    EXPECT_EQ(counts.blocksHanded, counts.blocksMixed) << "no block was dropped";
    EXPECT_EQ(ReadAudio(TempStems()[0]).Frames(), counts.framesWritten);
}

// The files of a take grow beyond the file-size limit long before its MP3 does: the stems
// are lost with a clear error, the MP3 is whole and the records already there untouched.
TEST(LosslessTakeChild, DISABLED_AFileSizeLimitCostsTheStemsOnly) {
    const char* dir = getenv("LOOPGRID_STEMS_CHILD_DIR");
    ASSERT_NE(dir, nullptr);
    os::SetDataDirOverride(dir);
    EngineHarness h;
    h.MakeEngine(kX, kY, kBpm);
    for (int id = 0; id < kX * kY; ++id)
        h.Engine().LoadNextSound(SampleFor(id), id, TypeOf(id));
    ASSERT_TRUE(h.WaitUntil([&] { return h.Engine().IsReadyToPlay(); }));
    core::LogCapture logs;
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{160 * 1024, 160 * 1024};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    h.Engine().SetRecordStems(true);
    for (int c = 0; c < 4; ++c)
        h.Engine().PressLoop(c * kY);
    h.Engine().StartRecord();
    h.Frames(300);  // 5 s: about 100 KB of MP3, 300 KB of FLAC for each playing channel
    auto stop = h.Engine().StopRecord();
    ASSERT_TRUE(h.WaitUntil([&] { return stop.IsDone(); }));
    if (stop.IsFailed())
        ADD_FAILURE() << "the take failed: " << core::DescribeException(stop.Error());
    EXPECT_TRUE(logs.ContainsSubstring("File too large; the MP3 goes on without them"));
    EXPECT_TRUE(logs.ContainsSubstring("the lossless files of this take were not kept"));
    EXPECT_FALSE(logs.ContainsSubstring("DSP Processing")) << "no block of the MP3 was lost";
    for (const std::string& f : RecordsListTools::GetTempStemAbsFilenames(kX, ".flac")) {
        EXPECT_FALSE(fs::exists(f)) << f;
        EXPECT_FALSE(fs::exists(f + ".part")) << f;
    }
    const codec::PcmBuffer mp3 = codec::DecodeMp3File(RecordsListTools::GetTempRecordAbsFilename());
    EXPECT_EQ(mp3.Frames(), SoundEngineController::GetRecordCounts().framesWritten);
    EXPECT_NEAR(static_cast<double>(mp3.Frames()), 300.0 * EngineHarness::kFramesPerTick, 2400.0);
    // Saved, it is a record without lossless files.
    RecordsListTools::SaveTmpRecord("Full", "00:05");
    EXPECT_TRUE(RecordsListTools::IsRecordExists("Full"));
    EXPECT_FALSE(RecordsListTools::HasStems("Full"));
}

TEST(LosslessTakeFaults, AFileSizeLimitCostsTheStemsAndLeavesTheRecordsWhole) {
    // A record with its lossless files, made the way a save makes one.
    const fs::path records = RecordsListTools::RecordsDirectory();
    std::vector<std::pair<fs::path, std::string>> before;
    for (const char* file : {"Old.mp3", "Old.master.flac", "Old.ch1.flac"}) {
        const std::string bytes(3000, file[4]);
        std::ofstream(records / file, std::ios::binary) << bytes;
        before.emplace_back(records / file, bytes);
    }
    const int rc = testsupport::RunTestChild(
        "LosslessTakeChild.DISABLED_*", {{"LOOPGRID_STEMS_CHILD_DIR", os::DataDir().string()}});
    EXPECT_EQ(rc, 0);
    for (const auto& [path, bytes] : before) {
        std::ifstream in(path, std::ios::binary);
        const std::string now((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(now, bytes) << path;
    }
    EXPECT_TRUE(fs::exists(records / "Full.mp3"));
}
