/*
 * Checks the decoder mainly on Ogg Vorbis files that are encoded in memory from generated sines.
 * Intact files must come back with the right format, exact length, pitch and level. Damaged ones,
 * cut, flipped or reassembled at page offsets, must end in DecodeError with a fitting message.
 * Where damage should get past the page checksums, they are recomputed after the edit. One test
 * takes its input from ffmpeg instead and is skipped without it, and a last one feeds in thousands
 * of random mutations.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "OggMutator.h"
#include "TestSignals.h"
#include "ToolRunner.h"
#include "codec/OggVorbisDecoder.h"
#include "support/TempDir.h"

namespace {

using codec::DecodeError;
using codec::DecodeOggVorbis;
using codec::PcmBuffer;
using codectest::EncodeOggVorbis;
using codectest::Sine;

PcmBuffer Decode(const std::vector<uint8_t>& bytes) {
    return DecodeOggVorbis(bytes.data(), bytes.size());
}

// Offsets of the pages of an Ogg file, in order.
std::vector<size_t> PageOffsets(const std::vector<uint8_t>& ogg) {
    // Steps over the 27 fixed header bytes, the segment table and the body it adds up to, without
    // looking for the capture pattern, so the input must be a run of whole pages.
    std::vector<size_t> offsets;
    size_t pos = 0;
    while (pos + 27 <= ogg.size()) {
        offsets.push_back(pos);
        const size_t segments = ogg[pos + 26];
        size_t body = 0;
        for (size_t i = 0; i < segments; ++i) {
            body += ogg[pos + 27 + i];
        }
        pos += 27 + segments + body;
    }
    return offsets;
}

// One tone to encode and decode again. The test also measures at 1.5 * hz, so that frequency must
// stay below half the rate as well: 3000 Hz at 96000 is compared with 4500 Hz.
struct SineCase {
    int rate;
    int channels;
    size_t frames;
    double hz;
};

class OggSineTest : public ::testing::TestWithParam<SineCase> {};

TEST_P(OggSineTest, DecodesRateChannelsExactLengthAndFrequency) {
    const SineCase c = GetParam();
    const auto ogg =
        EncodeOggVorbis(Sine(c.rate, c.channels, c.frames, c.hz, 0.5), c.rate, c.channels);
    const PcmBuffer pcm = Decode(ogg);
    EXPECT_EQ(pcm.sampleRate, c.rate);
    EXPECT_EQ(pcm.channels, c.channels);
    EXPECT_EQ(pcm.Frames(), c.frames);
    ASSERT_EQ(pcm.samples.size(), c.frames * c.channels);

    // Leaves out a tenth of the frames at each end, so the edges of the sound do not disturb the
    // measurement: 333 frames skip 33 on either side and measure 267.
    const size_t skip = c.frames / 10;
    for (int ch = 0; ch < c.channels; ++ch) {
        const double hz = codectest::ZeroCrossingHz(pcm.samples, c.channels, ch, c.rate, skip);
        // The tolerance is 0.2 percent of the tone, which is 0.88 Hz at 440 Hz.
        EXPECT_NEAR(hz, c.hz, c.hz * 0.002) << "channel " << ch;
        const size_t count = c.frames - 2 * skip;
        const double on =
            codectest::GoertzelPower(pcm.samples, c.channels, ch, c.rate, c.hz, skip, count);
        const double off =
            codectest::GoertzelPower(pcm.samples, c.channels, ch, c.rate, c.hz * 1.5, skip, count);
        // Amplitude 0.5 gives a power of 0.25 relative to full scale.
        EXPECT_NEAR(on, 0.25, 0.03) << "channel " << ch;
        // A frequency that was never put in must hold less than a thousandth of the tone's power,
        // so strong distortion fails even when the pitch is right.
        EXPECT_LT(off, on * 1e-3) << "channel " << ch;
    }
}

// The lengths include odd ones and one of 333 frames, shorter than a single 1024-frame block of
// the test encoder. GoogleTest takes only letters, digits and underscores in the generated names,
// as in Rate48000_Stereo_48000Frames_440Hz.
INSTANTIATE_TEST_SUITE_P(
    Formats, OggSineTest,
    ::testing::Values(SineCase{48000, 2, 48000, 440.0}, SineCase{44100, 1, 44101, 1000.0},
                      SineCase{22050, 2, 7001, 300.0}, SineCase{8000, 1, 8000, 200.0},
                      SineCase{96000, 2, 20000, 3000.0}, SineCase{11025, 1, 333, 500.0}),
    [](const auto& info) {
        const SineCase& c = info.param;
        return "Rate" + std::to_string(c.rate) + (c.channels == 1 ? "_Mono_" : "_Stereo_") +
               std::to_string(c.frames) + "Frames_" + std::to_string(static_cast<int>(c.hz)) + "Hz";
    });

TEST(OggVorbisDecoder, KeepsLeftAndRightApart) {
    constexpr int kRate = 48000;
    constexpr size_t kFrames = 24000;
    // The channels differ in both pitch and level, so swapping or mixing them shows up in the
    // checks below.
    const auto left = Sine(kRate, 1, kFrames, 440.0, 0.5);
    const auto right = Sine(kRate, 1, kFrames, 1320.0, 0.25);
    std::vector<int16_t> stereo(kFrames * 2);
    for (size_t i = 0; i < kFrames; ++i) {
        stereo[2 * i] = left[i];
        stereo[2 * i + 1] = right[i];
    }
    const PcmBuffer pcm = Decode(EncodeOggVorbis(stereo, kRate, 2));
    ASSERT_EQ(pcm.Frames(), kFrames);
    // Skipping 2400 frames at each end leaves the 19200 of 24000 that the power checks use. Peak
    // 0.5 gives power 0.25, and peak 0.25 gives 0.0625.
    EXPECT_NEAR(codectest::ZeroCrossingHz(pcm.samples, 2, 0, kRate, 2400), 440.0, 1.0);
    EXPECT_NEAR(codectest::ZeroCrossingHz(pcm.samples, 2, 1, kRate, 2400), 1320.0, 3.0);
    EXPECT_NEAR(codectest::GoertzelPower(pcm.samples, 2, 0, kRate, 440.0, 2400, 19200), 0.25, 0.03);
    EXPECT_NEAR(codectest::GoertzelPower(pcm.samples, 2, 1, kRate, 1320.0, 2400, 19200), 0.0625,
                0.01);
}

TEST(OggVorbisDecoder, ChainedStreamsOfOneFormatDecodeAsOneSound) {
    auto first = EncodeOggVorbis(Sine(44100, 2, 10000, 440.0, 0.5), 44100, 2);
    const auto second = EncodeOggVorbis(Sine(44100, 2, 5000, 880.0, 0.5), 44100, 2);
    // A second logical stream needs its own serial number.
    auto renumber = [](std::vector<uint8_t> v) {
        // The serial number starts at byte 14 of a page header, lowest byte first. It has to
        // change in each page of the stream, and as the checksum covers it, the checksums are
        // redone afterwards.
        for (size_t at : PageOffsets(v)) {
            v[at + 14] ^= 0x5a;
        }
        codectest::FixOggChecksums(v.data(), v.size());
        return v;
    };
    const auto mono = EncodeOggVorbis(Sine(44100, 1, 5000, 880.0, 0.5), 44100, 1);
    // Copied before the second stereo stream is appended, so this file holds a stereo link
    // followed directly by a mono one.
    auto mixed = first;
    const auto renumberedMono = renumber(mono);
    mixed.insert(mixed.end(), renumberedMono.begin(), renumberedMono.end());

    const auto renumbered = renumber(second);
    first.insert(first.end(), renumbered.begin(), renumbered.end());
    const PcmBuffer pcm = Decode(first);
    EXPECT_EQ(pcm.Frames(), 15000u);
    EXPECT_EQ(pcm.channels, 2);
    // The first link plays first: 440 Hz, then 880 Hz.
    std::vector<int16_t> head(pcm.samples.begin(), pcm.samples.begin() + 2 * 9000);
    // The first 9000 frames lie within the 10000 of the first link, so 880 Hz here would mean the
    // links came out in the wrong order.
    EXPECT_NEAR(codectest::ZeroCrossingHz(head, 2, 0, 44100, 1000), 440.0, 2.0);

    // One buffer has one channel count, so a link that changes it must be refused.
    EXPECT_THROW(Decode(mixed), DecodeError);
}

// Takes the bytes by value, so the caller's file stays intact for the next case; at() throws if
// the offset is outside it.
std::vector<uint8_t> WithFlippedByte(std::vector<uint8_t> v, size_t at) {
    v.at(at) ^= 0xff;
    return v;
}

// A broken file and a piece of text that the error message must contain, so that a refusal for the
// wrong reason fails too.
struct CorruptCase {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* messagePart;
};

std::vector<CorruptCase> CorruptCases() {
    // Ten seconds make a file of several audio pages.
    const auto ogg = EncodeOggVorbis(Sine(48000, 2, 480000, 440.0, 0.5), 48000, 2);
    const auto pages = PageOffsets(ogg);
    // The cases below index pages up to number 4 and need audio pages before the last one. ASSERT_
    // macros cannot be used in a function that returns a value, hence the check and the early
    // return.
    EXPECT_GE(pages.size(), 6u);
    if (pages.size() < 6) {
        return {};
    }
    std::vector<CorruptCase> cases;
    cases.push_back({"only the capture pattern", {'O', 'g', 'g', 'S'}, "truncated"});
    cases.push_back({"text",
                     std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'},
                     "not an Ogg file"});
    std::vector<uint8_t> wav = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    wav.resize(4096, 0);
    cases.push_back({"a WAV header", wav, "not an Ogg file"});
    cases.push_back({"one byte short", {ogg.begin(), ogg.end() - 1}, "truncated"});
    cases.push_back({"half", {ogg.begin(), ogg.begin() + ogg.size() / 2}, "truncated"});
    cases.push_back({"inside the headers", {ogg.begin(), ogg.begin() + 100}, "truncated"});
    // The pages that remain are whole, so only the missing end-of-stream mark gives the cut away.
    cases.push_back({"cut at a page boundary before the last page",
                     {ogg.begin(), ogg.begin() + pages.back()},
                     "no final page"});
    // The checksum is left as it was here, so the page layer has to notice the flipped byte.
    cases.push_back(
        {"a damaged audio page", WithFlippedByte(ogg, pages[pages.size() / 2] + 40), "checksum"});
    cases.push_back({"a damaged header page", WithFlippedByte(ogg, pages[1] + 50), "checksum"});
    auto garbageInside = ogg;
    // The byte 0x42 repeated can never form the capture pattern, so 100 bytes lie between two good
    // pages.
    garbageInside.insert(garbageInside.begin() + pages[3], 100, 0x42);
    cases.push_back({"garbage between pages", garbageInside, "corrupt"});

    // Damage that keeps valid checksums: only the Vorbis layer can notice it.
    auto badIdentification = ogg;
    // The first page has one segment, so its header takes 28 bytes; one packet type byte follows,
    // and then the codec name.
    std::memcpy(badIdentification.data() + pages[0] + 28 + 1, "xorbis", 6);
    codectest::FixOggChecksums(badIdentification.data(), badIdentification.size());
    cases.push_back({"an identification header of another codec", badIdentification, "Vorbis"});
    auto badSetup = ogg;
    // Starts 60 bytes into the second page to leave its header and segment table alone, and stops
    // before the third page, so the page structure survives.
    for (size_t i = pages[1] + 60; i < pages[1] + 400 && i < pages[2]; ++i) {
        badSetup[i] = static_cast<uint8_t>(i * 37);
    }
    codectest::FixOggChecksums(badSetup.data(), badSetup.size());
    cases.push_back({"a scrambled setup header", badSetup, "Vorbis"});
    auto noBos = ogg;
    // Byte 5 of a page header holds the flags, and 0x02 marks the first page of a stream.
    noBos[pages[0] + 5] &= static_cast<uint8_t>(~0x02);
    codectest::FixOggChecksums(noBos.data(), noBos.size());
    cases.push_back({"a stream without its first page", noBos, "corrupt"});
    auto pageMissing = ogg;
    // The pages left over keep valid checksums; what shows the loss is the jump in their sequence
    // numbers.
    pageMissing.erase(pageMissing.begin() + pages[3], pageMissing.begin() + pages[4]);
    cases.push_back({"a missing audio page", pageMissing, "missing page"});
    auto afterEos = ogg;
    afterEos.insert(afterEos.end(), ogg.begin() + pages.back(), ogg.end());
    cases.push_back({"a page after the end of the stream", afterEos, "after the end"});

    auto surround = EncodeOggVorbis(Sine(48000, 3, 4800, 440.0, 0.5), 48000, 3);
    cases.push_back({"three channels", surround, "channel count"});
    return cases;
}

TEST(OggVorbisDecoder, EveryBrokenInputThrowsDecodeError) {
    // Empty input is refused with a null pointer and with a valid one.
    EXPECT_THROW(DecodeOggVorbis(nullptr, 0), DecodeError);
    const uint8_t one = 0;
    EXPECT_THROW(DecodeOggVorbis(&one, 0), DecodeError);
    for (const CorruptCase& c : CorruptCases()) {
        SCOPED_TRACE(c.name);
        // Written out instead of EXPECT_THROW because the message is checked too. An exception of
        // another type leaves the test body and fails the test.
        try {
            Decode(c.bytes);
            ADD_FAILURE() << "no DecodeError";
        } catch (const DecodeError& e) {
            EXPECT_NE(std::string(e.what()).find(c.messagePart), std::string::npos) << e.what();
        }
    }
}

TEST(OggVorbisDecoder, DecodesAFileFromAnotherEncoder) {
    if (!codectest::HaveTool("ffmpeg")) {
        GTEST_SKIP() << "ffmpeg not installed";
    }
    testsupport::TempDir dir;
    const std::string path = (dir / "tone.ogg").string();
    bool ok = false;
    codectest::RunCommand(
        "ffmpeg -v error -y -f lavfi -i sine=frequency=500:sample_rate=44100:"
        "duration=2.5 -ac 2 -c:a libvorbis " +
            codectest::ShellQuote(path),
        &ok);
    if (!ok) {
        GTEST_SKIP() << "ffmpeg cannot encode Vorbis here";
    }
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    const PcmBuffer pcm = Decode(bytes);
    EXPECT_EQ(pcm.sampleRate, 44100);
    EXPECT_EQ(pcm.channels, 2);
    // 2.5 seconds at 44100 Hz are exactly 110250 frames, so padding added by the encoder must not
    // show.
    EXPECT_EQ(pcm.Frames(), 110250u);
    EXPECT_NEAR(codectest::ZeroCrossingHz(pcm.samples, 2, 1, 44100, 4410), 500.0, 1.0);
}

TEST(OggVorbisDecoder, TrailingBytesAfterACompleteStreamAreIgnored) {
    auto ogg = EncodeOggVorbis(Sine(48000, 1, 4800, 440.0, 0.5), 48000, 1);
    ogg.insert(ogg.end(), {0, 0, 0, 0, 0x13, 0x37});
    EXPECT_EQ(Decode(ogg).Frames(), 4800u);
}

// Garbage derived from real files (with and without repaired checksums) either decodes
// to a consistent buffer or is refused with DecodeError; nothing else may happen.
TEST(OggVorbisDecoder, MutatedFilesNeverEscapeDecodeError) {
    // Three small files of different rate, channel count and quality; the loop takes them in turn,
    // so each is mutated 1000 times.
    std::vector<std::vector<uint8_t>> seeds = {
        EncodeOggVorbis(Sine(8000, 1, 800, 300.0, 0.5), 8000, 1, 0.0f),
        EncodeOggVorbis(Sine(22050, 2, 2205, 440.0, 0.5), 22050, 2, 0.3f),
        EncodeOggVorbis(Sine(48000, 2, 4800, 660.0, 0.8), 48000, 2, 0.9f)};
    // The fixed seed makes a failing input number reproducible on the same standard library.
    std::mt19937 rng(20241222);
    int decoded = 0, refused = 0;
    for (int i = 0; i < 3000; ++i) {
        const auto input = codectest::Mutate(seeds[i % seeds.size()], rng);
        try {
            const PcmBuffer pcm = Decode(input);
            ASSERT_TRUE(pcm.channels == 1 || pcm.channels == 2) << "input " << i;
            ASSERT_GT(pcm.sampleRate, 0) << "input " << i;
            ASSERT_FALSE(pcm.samples.empty()) << "input " << i;
            ASSERT_EQ(pcm.samples.size() % pcm.channels, 0u) << "input " << i;
            ++decoded;
        } catch (const DecodeError&) {
            ++refused;
        }
    }
    // Both outcomes must occur, or the mutations did not reach the decoder.
    EXPECT_GT(decoded, 0);
    EXPECT_GT(refused, 0);
}

}  // namespace
