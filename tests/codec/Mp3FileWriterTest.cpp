/*
 * Records generated tones through the MP3 writer and checks the resulting files, the reported
 * failures and the queue between caller and encoder. Write takes a block without waiting and
 * returns false when it drops one; Flush and Dispose are where a write error surfaces as an
 * exception. The round-trip fixture records one file per format, which the project's decoder and
 * ffmpeg then read independently. The remaining tests cover files that can't be created or
 * written, a full queue, calls after Dispose and allocations in Write.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "TestSignals.h"
#include "ToolRunner.h"
#include "codec/Mp3Decoder.h"
#include "codec/Mp3FileWriter.h"
#include "codec/WavFile.h"
#include "support/CountingAllocator.h"
#include "support/TempDir.h"

namespace {

using codec::Mp3FileWriter;
using codec::Mp3WriteError;
using codec::WaveFormat;

// The mixer hands over blocks of this many frames.
constexpr size_t kBlockFrames = 1024;

// A tone per channel (440 Hz left, 660 Hz right) with a little noise, as interleaved PCM.
std::vector<int16_t> TestSignal(int rate, int channels, size_t frames) {
    // A fixed seed gives the same samples on every run, so the thresholds below don't flicker.
    std::mt19937 rng(7);
    // Little enough noise that no zero crossing doubles (the tone's slope there is ~700/sample).
    std::normal_distribution<double> noise(0.0, 40.0);
    std::vector<int16_t> out(frames * channels);
    for (size_t i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            const double hz = c == 0 ? 440.0 : 660.0;
            const double v = 12000.0 * std::sin(2.0 * M_PI * hz * i / rate) + noise(rng);
            // The peak of 12000 plus noise of deviation 40 stays far inside the 16-bit range, so
            // the cast doesn't clip.
            out[i * channels + c] = static_cast<int16_t>(std::lround(v));
        }
    }
    return out;
}

// Feeds the samples in mixer-sized blocks, flushing every two seconds as a long recording
// would drain, then disposes the writer.
void Record(Mp3FileWriter& writer, const std::vector<int16_t>& pcm, int rate, int channels) {
    const size_t frames = pcm.size() / channels;
    size_t sinceFlush = 0;
    for (size_t at = 0; at < frames; at += kBlockFrames) {
        // The last block may be short: 240000 frames are 234 full blocks and one of 384.
        const size_t n = std::min(kBlockFrames, frames - at);
        // Write counts bytes, not frames: a full stereo block is 1024 * 2 * 2 = 4096.
        ASSERT_TRUE(writer.Write(reinterpret_cast<const uint8_t*>(pcm.data() + at * channels),
                                 n * channels * sizeof(int16_t)));
        sinceFlush += n;
        // This loop produces audio much faster than real time and Write doesn't wait for room, so
        // without the flush a long signal could fill the queue and lose blocks. At 48000 Hz it
        // flushes after 94 blocks, the first count to reach 96000 frames.
        if (sinceFlush >= static_cast<size_t>(2 * rate)) {
            writer.Flush();
            sinceFlush = 0;
        }
    }
    writer.Flush();
    writer.Dispose();
}

std::vector<uint8_t> ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Mp3Case {
    int rate;
    int channels;
    double seconds;
};

// Records the case's test signal to <dir>/take.mp3 in mixer-sized blocks.
class Mp3RoundTrip : public ::testing::TestWithParam<Mp3Case> {
  protected:
    void SetUp() override {
        const Mp3Case c = GetParam();
        // The same truncated count sizes the input and is the expected length later, so a fraction
        // of a frame can't cause a mismatch.
        frames = static_cast<size_t>(c.rate * c.seconds);
        pcm = TestSignal(c.rate, c.channels, frames);
        path = (dir / "take.mp3").string();
        // The writer is local to SetUp and disposed by Record, so the tests read a finished file.
        Mp3FileWriter writer(path, WaveFormat::Pcm16(c.rate, c.channels), 256);
        Record(writer, pcm, c.rate, c.channels);
        EXPECT_FALSE(writer.Failed());
        EXPECT_EQ(writer.DroppedBlocks(), 0u);
    }

    // What the frequency checks leave out at either end.
    size_t Skip() const { return std::min<size_t>(frames / 10, 4800); }

    testsupport::TempDir dir;
    std::string path;
    size_t frames = 0;
    std::vector<int16_t> pcm;
};

// The project's own decoder (libmpg123) needs no outside tool: these checks always run.
TEST_P(Mp3RoundTrip, OwnDecoderGivesBackTheExactLengthAndTheSignal) {
    const Mp3Case c = GetParam();
    // The LAME info frame at the start carries the exact length.
    const auto bytes = ReadAll(path);
    // The min keeps the iterator in range when the file is shorter than 512 bytes.
    const std::string head(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), 512));
    // Encoders write "Info" for a constant bit rate and "Xing" for a variable one; either will do.
    EXPECT_TRUE(head.find("Xing") != std::string::npos || head.find("Info") != std::string::npos);
    EXPECT_NE(head.find("LAME"), std::string::npos);

    const codec::PcmBuffer ours = codec::DecodeMp3File(path);
    EXPECT_EQ(ours.sampleRate, c.rate);
    EXPECT_EQ(ours.channels, c.channels);
    // Has to stop the test on a mismatch, because the error loop below indexes both buffers by
    // this length.
    ASSERT_EQ(ours.Frames(), frames) << "gapless length";
    const size_t skip = Skip();
    for (int ch = 0; ch < c.channels; ++ch) {
        const double hz = ch == 0 ? 440.0 : 660.0;
        // Half a percent is 2.2 Hz at 440 and 3.3 Hz at 660, so swapped channels would fail.
        EXPECT_NEAR(codectest::ZeroCrossingHz(ours.samples, c.channels, ch, c.rate, skip), hz,
                    hz * 0.005)
            << "channel " << ch;
    }
    // Sample-aligned with the input: the gapless decode matches it closely.
    double err = 0.0, ref = 0.0;
    // The bounds are in interleaved samples, hence the factor of the channel count.
    for (size_t i = skip * c.channels; i < (frames - skip) * c.channels; ++i) {
        const double d = ours.samples[i] - pcm[i];
        err += d * d;
        ref += static_cast<double>(pcm[i]) * pcm[i];
    }
    // The frequency check can't see a shift, but this ratio can: at 48000 Hz in stereo, two
    // samples of misalignment already give about 0.02.
    EXPECT_LT(err / ref, 0.01) << "signal-to-error below 20 dB: misaligned or distorted";
}

// An independent decoder (ffmpeg, which ./test installs) reads the same file.
TEST_P(Mp3RoundTrip, IndependentDecoderAgreesOnFormatRateAndLength) {
    const Mp3Case c = GetParam();
    if (!codectest::HaveTool("ffprobe") || !codectest::HaveTool("ffmpeg")) {
        GTEST_SKIP() << "ffprobe/ffmpeg not installed";
    }
    auto probe = codectest::Probe(path);
    // Stops here because std::stoi and std::stod below would throw on the empty strings of missing
    // keys.
    ASSERT_FALSE(probe.empty()) << "ffprobe rejected " << path;
    EXPECT_EQ(probe["codec_name"], "mp3");
    EXPECT_EQ(std::stoi(probe["sample_rate"]), c.rate);
    EXPECT_EQ(std::stoi(probe["channels"]), c.channels);
    const double kbps = std::stod(probe["bit_rate"]) / 1000.0;
    // Allows 217.6 to 294.4 kbit/s, since the average includes the file's overhead and its padded
    // ends.
    EXPECT_NEAR(kbps, 256.0, 256.0 * 0.15) << "average bit rate";
    // ffprobe counts whole frames, the encoder delay and end padding included.
    EXPECT_NEAR(std::stod(probe["duration"]) * c.rate, static_cast<double>(frames), 2 * 1152.0);
    RecordProperty("kbps_" + std::to_string(c.rate) + "_" + std::to_string(c.channels),
                   std::to_string(kbps));

    const std::string wavPath = (dir / "ffmpeg.wav").string();
    bool ok = false;
    codectest::RunCommand("ffmpeg -v error -y -i " + codectest::ShellQuote(path) +
                              " -c:a pcm_s16le " + codectest::ShellQuote(wavPath),
                          &ok);
    ASSERT_TRUE(ok) << "ffmpeg could not decode " << path;
    const codec::PcmBuffer theirs = codec::ReadWavFile(wavPath);
    EXPECT_EQ(theirs.sampleRate, c.rate);
    EXPECT_EQ(theirs.channels, c.channels);
    // One frame of leeway, where the project's own decoder has to match exactly.
    EXPECT_NEAR(static_cast<double>(theirs.Frames()), static_cast<double>(frames), 1152.0);
    for (int ch = 0; ch < c.channels; ++ch) {
        const double hz = ch == 0 ? 440.0 : 660.0;
        EXPECT_NEAR(codectest::ZeroCrossingHz(theirs.samples, c.channels, ch, c.rate, Skip()), hz,
                    hz * 0.005)
            << "channel " << ch << " (ffmpeg)";
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, Mp3RoundTrip,
                         ::testing::Values(Mp3Case{48000, 2, 5.0}, Mp3Case{44100, 2, 3.3},
                                           Mp3Case{32000, 2, 1.0}, Mp3Case{48000, 1, 2.0}),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // length is given in milliseconds: 3.3 s at 44100 Hz becomes
                             // Rate44100_Stereo_3300ms.
                             const Mp3Case& c = info.param;
                             return "Rate" + std::to_string(c.rate) +
                                    (c.channels == 1 ? "_Mono_" : "_Stereo_") +
                                    std::to_string(std::lround(c.seconds * 1000)) + "ms";
                         });

TEST(Mp3FileWriter, ReplacesAnExistingFile) {
    testsupport::TempDir dir;
    const auto path = dir / "take.mp3";
    {
        std::ofstream old(path, std::ios::binary);
        // Far larger than the new recording, so a file that was overwritten but not truncated
        // would keep a tail of x.
        old << std::string(2'000'000, 'x');
    }
    {
        Mp3FileWriter writer(path.string(), WaveFormat::Pcm16(48000, 2));
        Record(writer, TestSignal(48000, 2, 48000), 48000, 2);
    }
    const auto bytes = ReadAll(path);
    // One second of MP3 is much smaller than this, while a leftover tail would keep the file at
    // two million bytes.
    EXPECT_LT(bytes.size(), 100'000u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()).find("xxxx"), std::string::npos);
    EXPECT_EQ(codec::DecodeMp3File(path.string()).Frames(), 48000u);
}

// The constructor itself must throw, with both the path and the system's reason in the message.
TEST(Mp3FileWriter, RefusesWhatItCannotCreate) {
    testsupport::TempDir dir;
    const std::string missing = (dir / "no-such-dir" / "take.mp3").string();
    try {
        Mp3FileWriter writer(missing, WaveFormat::Pcm16(48000, 2));
        ADD_FAILURE() << "no Mp3WriteError";
    } catch (const Mp3WriteError& e) {
        EXPECT_NE(std::string(e.what()).find(missing), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("No such file"), std::string::npos) << e.what();
    }

    const std::string path = (dir / "take.mp3").string();
    // Each format below starts from valid 16-bit stereo and spoils one field. Two channels of 2
    // bytes need a blockAlign of 4 and 192000 bytes a second, so 2 and 96000 contradict the rest;
    // format tag 3 means floating point.
    WaveFormat eightBit = WaveFormat::Pcm16(48000, 2);
    eightBit.bitsPerSample = 8;
    WaveFormat badAlign = WaveFormat::Pcm16(48000, 2);
    badAlign.blockAlign = 2;
    WaveFormat badByteRate = WaveFormat::Pcm16(48000, 2);
    badByteRate.avgBytesPerSec = 96000;
    WaveFormat float32 = WaveFormat::Pcm16(48000, 2);
    float32.formatTag = 3;
    for (const WaveFormat& f :
         {eightBit, badAlign, badByteRate, float32, WaveFormat::Pcm16(48000, 6)}) {
        EXPECT_THROW(Mp3FileWriter(path, f), Mp3WriteError);
    }
    // The format is valid here, so it is the bit rate of 999 that must be refused; MP3 goes no
    // higher than 320.
    EXPECT_THROW(Mp3FileWriter(path, WaveFormat::Pcm16(48000, 2), 999), Mp3WriteError);
}

TEST(Mp3FileWriter, ReportsAFullDiskInsteadOfSuccess) {
    // On Linux this device opens normally and fails each write with "No space left on device", so
    // the constructor succeeds and the error comes later.
    Mp3FileWriter writer("/dev/full", WaveFormat::Pcm16(48000, 2));
    const auto pcm = TestSignal(48000, 2, 48000);
    // The results are ignored: how many blocks are taken before the failure is noticed depends on
    // the worker's timing.
    for (size_t at = 0; at < 48000; at += kBlockFrames) {
        writer.Write(reinterpret_cast<const uint8_t*>(pcm.data() + at * 2),
                     std::min(kBlockFrames, 48000 - at) * 4);
    }
    try {
        writer.Flush();
        ADD_FAILURE() << "Flush reported success on a full disk";
    } catch (const Mp3WriteError& e) {
        EXPECT_NE(std::string(e.what()).find("No space left on device"), std::string::npos)
            << e.what();
    }
    EXPECT_TRUE(writer.Failed());
    EXPECT_NE(writer.FailureText().find("/dev/full"), std::string::npos);
    // Compared with a count taken now, because the loop above may already have dropped blocks.
    const uint64_t droppedBefore = writer.DroppedBlocks();
    EXPECT_FALSE(writer.Write(reinterpret_cast<const uint8_t*>(pcm.data()), 4096));
    EXPECT_EQ(writer.DroppedBlocks(), droppedBefore + 1);
    EXPECT_THROW(writer.Dispose(), Mp3WriteError);
    EXPECT_THROW(writer.Dispose(), Mp3WriteError) << "the failure stays reported";
}

// On POSIX an open file can still be written after its name is removed, so no write fails and
// Dispose has to notice the loss itself.
TEST(Mp3FileWriter, ReportsAFileRemovedWhileRecording) {
    testsupport::TempDir dir;
    const auto path = dir / "take.mp3";
    Mp3FileWriter writer(path.string(), WaveFormat::Pcm16(48000, 2));
    const auto pcm = TestSignal(48000, 2, 4800);
    ASSERT_TRUE(writer.Write(reinterpret_cast<const uint8_t*>(pcm.data()), pcm.size() * 2));
    writer.Flush();
    std::filesystem::remove(path);
    try {
        writer.Dispose();
        ADD_FAILURE() << "Dispose reported success for a removed file";
    } catch (const Mp3WriteError& e) {
        EXPECT_NE(std::string(e.what()).find("removed"), std::string::npos) << e.what();
    }
}

TEST(Mp3FileWriter, DropsWhatDoesNotFitAndWhatComesAfterDispose) {
    testsupport::TempDir dir;
    Mp3FileWriter writer((dir / "take.mp3").string(), WaveFormat::Pcm16(8000, 1));
    // One mono 16-bit frame is 2 bytes, so this is kQueueSeconds of audio at 8000 Hz.
    const size_t queueBytes = size_t{8000} * 2 * Mp3FileWriter::kQueueSeconds;
    // Larger than any queue rounding: 16 times the promised capacity.
    std::vector<uint8_t> huge(queueBytes * 16, 0);
    EXPECT_FALSE(writer.Write(huge.data(), huge.size()));
    EXPECT_EQ(writer.DroppedBlocks(), 1u);
    std::vector<uint8_t> block(2048, 0);
    // The oversized block was dropped whole and left the queue usable.
    EXPECT_TRUE(writer.Write(block.data(), block.size()));
    writer.Dispose();
    writer.Dispose();  // idempotent
    EXPECT_FALSE(writer.Write(block.data(), block.size()));
    EXPECT_EQ(writer.DroppedBlocks(), 2u);
    // Dropped blocks are counted but aren't a failure; that is kept for errors in writing the
    // file.
    EXPECT_FALSE(writer.Failed());
}

TEST(Mp3FileWriter, HoldsSeveralSecondsWithoutLosingABlock) {
    // Nothing drains the queue between these writes unless the worker gets to run, so
    // this holds whatever the scheduling: the queue alone must take the whole burst.
    testsupport::TempDir dir;
    const auto path = dir / "take.mp3";
    // One second less than the queue promises, rounded down to whole blocks, so the burst must fit
    // even if nothing is drained.
    const size_t blocks = size_t{48000} * (Mp3FileWriter::kQueueSeconds - 1) / kBlockFrames;
    const auto pcm = TestSignal(48000, 2, blocks * kBlockFrames);
    {
        Mp3FileWriter writer(path.string(), WaveFormat::Pcm16(48000, 2));
        for (size_t at = 0; at < pcm.size() / 2; at += kBlockFrames) {
            ASSERT_TRUE(writer.Write(reinterpret_cast<const uint8_t*>(pcm.data() + at * 2),
                                     kBlockFrames * 4));
        }
        writer.Dispose();
    }
    // The exact length shows that each queued block reached the file, not just that Write accepted
    // it.
    EXPECT_EQ(codec::DecodeMp3File(path.string()).Frames(), pcm.size() / 2);
}

TEST(Mp3FileWriter, WriteAllocatesNothing) {
    if (!testsupport::CountingAllocatorAvailable())
        GTEST_SKIP() << "sanitizer build: no counting allocator";
    testsupport::TempDir dir;
    Mp3FileWriter writer((dir / "take.mp3").string(), WaveFormat::Pcm16(48000, 2));
    const auto pcm = TestSignal(48000, 2, 48000);
    size_t allocations = 0;
    {
        // Opened after the writer and the signal exist, so their own allocations don't count.
        testsupport::AllocationScope scope;
        // Takes full blocks only: 46 of them, leaving out the last 896 frames.
        for (size_t at = 0; at + kBlockFrames <= 48000; at += kBlockFrames) {
            writer.Write(reinterpret_cast<const uint8_t*>(pcm.data() + at * 2), kBlockFrames * 4);
        }
        // Read into a variable so that the check, which may allocate, runs after the scope has
        // closed.
        allocations = scope.Count();
    }
    EXPECT_EQ(allocations, 0u);
    writer.Dispose();
    // Without this the test could pass by dropping blocks, which needs no memory either.
    EXPECT_EQ(writer.DroppedBlocks(), 0u);
}

}  // namespace
