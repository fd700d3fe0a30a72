// The recorder: the tap's 16-bit conversion, StopRecord's timing, and the MP3 file it
// leaves, checked with an independent decoder against the audio that was rendered.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "EngineFixture.h"
#include "WorkerBlocker.h"
#include "codec/Mp3Decoder.h"
#include "core/Async.h"
#include "core/Log.h"
#include "recordings/RecordFileOps.h"
#include "recordings/RecordsListTools.h"

using engine::SoundEngineController;
using namespace enginetest;

namespace {

std::string RunCommand(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return out;
    char buf[512];
    while (fgets(buf, sizeof buf, p))
        out += buf;
    pclose(p);
    return out;
}

class Recorder : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        LoadAllAndWaitReady();
    }
};

}  // namespace

TEST(RecorderTap, ConvertsTo16BitByTruncationAndSaturates) {
    struct Case {
        float in;
        int16_t out;
    };
    const Case cases[] = {{0.0f, 0},       {0.5f, 16383}, {-0.5f, -16383}, {1.0f, 32767},
                          {-1.0f, -32767}, {1.5f, 32767}, {-1.5f, -32768}, {0.00001f, 0},
                          {-0.00003f, 0},  {0.25f, 8191}};
    for (auto c : cases)
        EXPECT_EQ(SoundEngineController::ToPcm16(c.in), c.out) << c.in;
    // Little-endian bytes of 0.5: FF 3F.
    const auto u = static_cast<uint16_t>(SoundEngineController::ToPcm16(0.5f));
    EXPECT_EQ(u & 0xFF, 0xFF);
    EXPECT_EQ(u >> 8, 0x3F);
}

TEST_F(Recorder, TapPassesTheMixThroughUnchanged) {
    std::vector<float> in(1024 * 2), out(1024 * 2, 9.0f);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = std::sin(0.01f * static_cast<float>(i));
    int outCh = 2;
    EXPECT_EQ(
        SoundEngineController::RecorderDSPCallback(nullptr, in.data(), out.data(), 1024, 2, &outCh),
        mixer::Result::Ok);
    EXPECT_EQ(in, out);
}

TEST_F(Recorder, RecordsTheMasterToA256kMp3ThatMatchesWhatWasHeard) {
    h.Engine().PressLoop(0);
    h.Engine().PressLoop(6);
    h.Frames(10);
    const size_t startFrame = h.OutputFrames();
    h.Engine().StartRecord();
    EXPECT_TRUE(SoundEngineController::IsRecording());
    h.Frames(180);  // 3 s
    const size_t stopFrame = h.OutputFrames();
    auto stop = h.Engine().StopRecord();
    const double stopAt = core::FrameClock::Instance().TimeSinceStart();
    // Not complete before 1.5 s of virtual time.
    while (core::FrameClock::Instance().TimeSinceStart() - stopAt < 1.49) {
        h.Frame();
        ASSERT_FALSE(stop.IsDone());
    }
    ASSERT_TRUE(h.WaitUntil([&] { return stop.IsDone(); }));
    stop.Result();  // rethrows a failure

    const std::string path = recordings::RecordsListTools::GetTempRecordAbsFilename();
    ASSERT_TRUE(std::filesystem::exists(path));
    // Independent decoder: ffprobe reports the stream.
    std::string probe = RunCommand(
        "ffprobe -v error -select_streams a:0 -show_entries stream=codec_name,sample_rate,channels"
        ",bit_rate -of default=nw=1 '" +
        path + "' 2>&1");
    EXPECT_NE(probe.find("codec_name=mp3"), std::string::npos) << probe;
    EXPECT_NE(probe.find("sample_rate=48000"), std::string::npos) << probe;
    EXPECT_NE(probe.find("channels=2"), std::string::npos) << probe;
    auto br = probe.find("bit_rate=");
    ASSERT_NE(br, std::string::npos) << probe;
    const double kbps = std::atof(probe.c_str() + br + 9) / 1000.0;
    // An average-bit-rate stream: simple test tones need less than the 256 kbit/s target
    // (the codec's own tests check the rate on rich material).
    EXPECT_GT(kbps, 96.0) << probe;
    EXPECT_LT(kbps, 330.0) << probe;

    // Length and content against the audio rendered while recording.
    codec::PcmBuffer mp3 = codec::DecodeMp3File(path);
    ASSERT_EQ(mp3.sampleRate, 48000);
    ASSERT_EQ(mp3.channels, 2);
    const double recorded = static_cast<double>(stopFrame - startFrame);
    EXPECT_NEAR(static_cast<double>(mp3.Frames()), recorded, 1152.0 * 2);
    // The recorder's own counts: every block seen while recording was handed over and
    // written, and that is what the decoder hears.
    const auto counts = engine::SoundEngineController::GetRecordCounts();
    EXPECT_GT(counts.blocksMixed, 0u);
    EXPECT_EQ(counts.blocksHanded, counts.blocksMixed);
    EXPECT_EQ(counts.framesHanded, counts.framesMixed);
    EXPECT_EQ(counts.framesWritten, counts.framesMixed);
    EXPECT_EQ(mp3.Frames(), counts.framesWritten);
    // Compare loudness in 100 ms windows (MP3 keeps the envelope, not the samples).
    const size_t win = 4800;
    for (size_t w = 2; w + 2 < static_cast<size_t>(recorded) / win; w += 5) {
        std::vector<float> dec(win * 2);
        for (size_t i = 0; i < win * 2 && (w * win * 2 + i) < mp3.samples.size(); ++i)
            dec[i] = mp3.samples[w * win * 2 + i] / 32768.0f;
        const float a = Rms(h.Output(), startFrame + w * win, win);
        const float b = Rms(dec, 0, win);
        EXPECT_NEAR(b, a, 0.1f * a + 0.005f) << "window " << w;
    }
}

TEST_F(Recorder, ASecondRecordingReplacesAnUnsavedFirst) {
    const std::string path = recordings::RecordsListTools::GetTempRecordAbsFilename();
    h.Engine().PressLoop(0);
    h.Engine().StartRecord();
    h.Frames(240);
    auto stop = h.Engine().StopRecord();
    ASSERT_TRUE(h.WaitUntil([&] { return stop.IsDone(); }));
    const auto firstSize = std::filesystem::file_size(path);
    h.Engine().StartRecord();
    h.Frames(30);
    auto stop2 = h.Engine().StopRecord();
    ASSERT_TRUE(h.WaitUntil([&] { return stop2.IsDone(); }));
    stop2.Result();
    EXPECT_LT(std::filesystem::file_size(path), firstSize);
    codec::PcmBuffer pcm = codec::DecodeMp3File(path);
    EXPECT_NEAR(static_cast<double>(pcm.Frames()), 30.0 * 800.0, 2400.0);
}

TEST_F(Recorder, AFullDiskFailsTheStopAndIsReported) {
    // The temp record file is opened on a device that is always full.
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full to play a full disk";
    auto& ops = recordings::RecordFileOps::Current();
    ops.createExclusive = [](const char*) { return ::open("/dev/full", O_WRONLY | O_CLOEXEC); };
    struct Restore {
        ~Restore() { recordings::RecordFileOps::Current() = recordings::RecordFileOps::System(); }
    } restore;
    core::LogCapture logs;
    h.Engine().PressLoop(0);
    h.Engine().StartRecord();
    h.Frames(120);
    auto stop = h.Engine().StopRecord();
    ASSERT_TRUE(h.WaitUntil([&] { return stop.IsDone(); }));
    EXPECT_TRUE(stop.IsFailed()) << "a recording that could not be written is not complete";
    EXPECT_TRUE(logs.Contains(core::LogLevel::Error, "There was an error with DSP Processing."));
    EXPECT_NE(core::DescribeException(stop.Error()).find("No space left on device"),
              std::string::npos)
        << core::DescribeException(stop.Error());
    // The counts show the loss.
    const auto counts = engine::SoundEngineController::GetRecordCounts();
    EXPECT_LT(counts.blocksHanded, counts.blocksMixed);
    EXPECT_LT(counts.framesWritten, counts.framesMixed);
    ops = recordings::RecordFileOps::System();
    // The engine plays on and can record again once the disk is back.
    h.Engine().StartRecord();
    h.Frames(30);
    auto again = h.Engine().StopRecord();
    ASSERT_TRUE(h.WaitUntil([&] { return again.IsDone(); }));
    EXPECT_TRUE(again.IsSucceeded());
}

TEST_F(Recorder, ReleaseDuringARecordingLeavesTheTakeComplete) {
    const std::string path = recordings::RecordsListTools::GetTempRecordAbsFilename();
    core::LogCapture logs;
    h.Engine().PressLoop(0);
    const size_t startFrame = h.OutputFrames();
    h.Engine().StartRecord();
    h.Frames(150);
    const size_t releasedAt = h.OutputFrames();
    h.Engine().Release();
    EXPECT_FALSE(SoundEngineController::IsRecording());
    ASSERT_TRUE(
        h.FramesUntil([] { return !SoundEngineController::IsFinishingReleasedRecord(); }, 100000));
    codec::PcmBuffer pcm = codec::DecodeMp3File(path);
    EXPECT_NEAR(static_cast<double>(pcm.Frames()), static_cast<double>(releasedAt - startFrame),
                2 * 1152.0 + EngineHarness::kFramesPerTick);
    EXPECT_FALSE(logs.ContainsSubstring("DSP Processing")) << "no block lost or refused";
    EXPECT_FALSE(logs.ContainsSubstring("not finished"));
}

// The frame count of the LAME/Xing tag at the start of an MP3 file (written when the
// stream is finished), or -1 when there is none or it is not filled in.
long long TagFrames(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string head(4096, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(in.gcount()));
    size_t at = head.find("Xing");
    if (at == std::string::npos)
        at = head.find("Info");
    if (at == std::string::npos || at + 12 > head.size())
        return -1;
    auto byte = [&](size_t i) { return static_cast<unsigned char>(head[at + i]); };
    if ((byte(7) & 1) == 0)
        return -1;
    const long long frames =
        (static_cast<long long>(byte(8)) << 24) | (byte(9) << 16) | (byte(10) << 8) | byte(11);
    return frames > 0 ? frames : -1;
}

// When the process ends, every take is finished there and then, with the workers all busy
// and no frame run: the recording cut short by the launchpad's release, and a stopped one
// whose flow is still waiting out its tail. Each file is a complete MP3 (its tag written,
// its length what was recorded).
TEST_F(Recorder, FinishingForExitCompletesEveryTakeWithoutItsFlow) {
    const std::string path = recordings::RecordsListTools::GetTempRecordAbsFilename();
    struct Case {
        const char* name;
        bool stopFirst;
    };
    for (const Case& c : {Case{"recording when the window closes", false},
                          Case{"stopped, its flow waiting", true}}) {
        SCOPED_TRACE(c.name);
        h.MakeEngine(kX, kY, kBpm);
        LoadAllAndWaitReady();
        core::LogCapture logs;
        h.Engine().PressLoop(0);
        const size_t startFrame = h.OutputFrames();
        h.Engine().StartRecord();
        h.Frames(150);
        const size_t endFrame = h.OutputFrames();
        std::optional<core::Task<void>> stop;
        if (c.stopFirst)
            stop.emplace(h.Engine().StopRecord());
        {
            WorkerBlocker blocker;
            h.Engine().Release();
            EXPECT_EQ(SoundEngineController::FinishRecordingsForExit(), 1);
            EXPECT_GT(TagFrames(path), 0);
            codec::PcmBuffer pcm = codec::DecodeMp3File(path);
            EXPECT_NEAR(static_cast<double>(pcm.Frames()),
                        static_cast<double>(endFrame - startFrame),
                        2 * 1152.0 + EngineHarness::kFramesPerTick);
            // Nothing is left open: a second call has nothing to finish.
            EXPECT_EQ(SoundEngineController::FinishRecordingsForExit(), 0);
        }
        // The flows that would have finished the takes find them finished.
        ASSERT_TRUE(h.FramesUntil(
            [&] {
                return !SoundEngineController::IsFinishingReleasedRecord() &&
                       (!stop || stop->IsDone());
            },
            100000));
        EXPECT_FALSE(logs.ContainsSubstring("not finished"));
        EXPECT_FALSE(logs.ContainsSubstring("DSP Processing"));
    }
}

TEST_F(Recorder, ARecordingAfterOneCutShortByReleaseIsOneCleanStream) {
    // A long take is cut short by the launchpad going away; the next launchpad records a
    // shorter one, at once or once its sounds are loaded. Its file holds that take whole
    // and nothing of the first.
    const std::string path = recordings::RecordsListTools::GetTempRecordAbsFilename();
    for (bool loadFirst : {false, true}) {
        SCOPED_TRACE(loadFirst ? "recording once loaded" : "recording at once");
        h.MakeEngine(kX, kY, kBpm);
        LoadAllAndWaitReady();
        h.Engine().PressLoop(0);
        h.Engine().StartRecord();
        h.Frames(240);
        size_t startFrame = 0;
        if (loadFirst) {
            h.Engine().Release();
            h.MakeEngine(kX, kY, kBpm);
            LoadAllAndWaitReady();
            h.Engine().PressLoop(6);
            startFrame = h.OutputFrames();
            h.Engine().StartRecord();
        } else {
            // The first take is still being finished when the new one starts.
            WorkerBlocker blocker;
            h.Engine().Release();
            h.MakeEngine(kX, kY, kBpm);
            startFrame = h.OutputFrames();
            h.Engine().StartRecord();
        }
        h.Frames(60);
        const size_t stopFrame = h.OutputFrames();
        auto stop = h.Engine().StopRecord();
        ASSERT_TRUE(h.FramesUntil([&] { return stop.IsDone(); }, 100000));
        stop.Result();

        codec::PcmBuffer pcm;
        try {
            pcm = codec::DecodeMp3File(path);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
            continue;
        }
        EXPECT_NEAR(static_cast<double>(pcm.Frames()), static_cast<double>(stopFrame - startFrame),
                    2 * 1152.0 + EngineHarness::kFramesPerTick);
        const std::string probe = RunCommand(
            "ffprobe -v error -show_entries format=duration -of default=nw=1 '" + path + "' 2>&1");
        auto at = probe.find("duration=");
        ASSERT_NE(at, std::string::npos) << probe;
        EXPECT_EQ(probe.find("rror"), std::string::npos) << probe;
        // (ffprobe counts the encoder's delay and padding too: up to two MP3 frames more.)
        EXPECT_NEAR(std::atof(probe.c_str() + at + 9), static_cast<double>(pcm.Frames()) / 48000,
                    0.06)
            << probe;
    }
}
