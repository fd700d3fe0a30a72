/*
 * Checks WAV reading and writing through real files in a temporary directory. Files from the
 * writers are read back and also compared by size, since their header must take exactly 44 bytes.
 * Files that other programs might write are put together byte by byte: FormatBody and SampleBytes
 * make the contents, Chunk wraps them and Riff joins the chunks in the order given. Reading
 * failures must come as DecodeError and writing failures as WavError.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "TestSignals.h"
#include "codec/WavFile.h"
#include "codec/WavStreamWriter.h"
#include "support/TempDir.h"

namespace {

using codec::DecodeError;
using codec::PcmBuffer;
using codec::ReadWavFile;
using codec::WavError;
using codec::WriteWavFile;

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Opening this way empties an existing file, so cases that reuse one path leave no bytes of a
// longer file behind.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Stores the lowest byte first, as RIFF does: 44100 is 0xAC44 and becomes 44 AC 00 00. The four
// bytes must already exist in v.
void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    for (int i = 0; i < 4; ++i) {
        v[at + i] = static_cast<uint8_t>(x >> (8 * i));
    }
}

std::vector<uint8_t> Chunk(const char* id, const std::vector<uint8_t>& body) {
    // Chunks are padded to an even length, but the size field leaves the padding out: a 5-byte
    // body takes 14 bytes in all and is recorded as 5.
    std::vector<uint8_t> out(8 + body.size() + body.size() % 2, 0);
    std::memcpy(out.data(), id, 4);
    Put32(out, 4, static_cast<uint32_t>(body.size()));
    std::copy(body.begin(), body.end(), out.begin() + 8);
    return out;
}

// Builds the body of a "fmt " chunk. Apart from the rates, only the low byte of each number is
// stored, so tag, channels, bits and frame size must stay below 256.
std::vector<uint8_t> FormatBody(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits,
                                bool extensible = false) {
    std::vector<uint8_t> f(extensible ? 40 : 16, 0);
    const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
    f[0] = static_cast<uint8_t>(extensible ? 0xFE : tag);
    f[1] = extensible ? 0xFF : 0;
    f[2] = static_cast<uint8_t>(channels);
    Put32(f, 4, rate);
    // Bytes per second: 16-bit stereo has 4 bytes per frame, so 44100 Hz gives 176400.
    Put32(f, 8, rate * align);
    f[12] = static_cast<uint8_t>(align);
    f[14] = static_cast<uint8_t>(bits);
    if (extensible) {
        // The extension holds the 22 bytes that follow the first 18 of the 40. The general tag
        // 0xFFFE stands in front, and the real one opens the subformat id at byte 24.
        f[16] = 22;
        f[18] = static_cast<uint8_t>(bits);
        f[24] = static_cast<uint8_t>(tag);
    }
    return f;
}

std::vector<uint8_t> Riff(const std::vector<std::vector<uint8_t>>& chunks) {
    std::vector<uint8_t> out = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    for (const auto& c : chunks) {
        out.insert(out.end(), c.begin(), c.end());
    }
    // The RIFF size does not count its own field or the four letters before it, and it is only
    // known once the chunks are in.
    Put32(out, 4, static_cast<uint32_t>(out.size() - 8));
    return out;
}

// Low byte first: -4321 is 0xEF1F as 16 bits and becomes 1F EF.
std::vector<uint8_t> SampleBytes(const std::vector<int16_t>& s) {
    std::vector<uint8_t> out(s.size() * 2);
    for (size_t i = 0; i < s.size(); ++i) {
        out[2 * i] = static_cast<uint8_t>(s[i] & 0xff);
        out[2 * i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(s[i]) >> 8);
    }
    return out;
}

TEST(WavFile, RoundTripsSamplesExactly) {
    testsupport::TempDir dir;
    for (const auto& [rate, channels] : {std::pair{48000, 2}, {44100, 1}, {8000, 2}}) {
        PcmBuffer pcm;
        pcm.sampleRate = rate;
        pcm.channels = channels;
        pcm.samples = codectest::Sine(rate, channels, 1001, 440.0, 1.0);
        // The sine reaches no lower than -32767, so the smallest value is put in by hand.
        pcm.samples.front() = std::numeric_limits<int16_t>::min();
        const std::string path = (dir / ("rt-" + std::to_string(rate) + ".wav")).string();
        WriteWavFile(path, pcm);
        // 1001 stereo frames take 44 + 4004 = 4048 bytes.
        EXPECT_EQ(ReadBytes(path).size(), 44 + pcm.samples.size() * 2);
        const PcmBuffer back = ReadWavFile(path);
        EXPECT_EQ(back.sampleRate, rate);
        EXPECT_EQ(back.channels, channels);
        EXPECT_EQ(back.samples, pcm.samples);
    }
}

TEST(WavFile, ReadsHeadersOtherWritersProduce) {
    testsupport::TempDir dir;
    const std::vector<int16_t> samples = {1, -1, 32767, -32768, 1234, -4321};
    const auto data = SampleBytes(samples);
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        int channels;
        size_t samples;
    };
    auto truncated = Riff({Chunk("fmt ", FormatBody(1, 2, 44100, 16)), Chunk("data", data)});
    // The data size sits at byte 40: 12 bytes of RIFF header, 24 of format chunk, then the four
    // letters of the chunk name. The reader must settle for the 12 bytes that are there.
    Put32(truncated, 40, 0xFFFFFFFF);  // size never fixed by a writer that died
    const std::vector<uint8_t> oddList = {'I', 'N', 'F', 'O', 'x'};
    const Case cases[] = {
        {"list chunk first, odd size padded",
         Riff({Chunk("LIST", oddList), Chunk("fmt ", FormatBody(1, 2, 44100, 16)),
               Chunk("data", data)}),
         2, 6},
        {"extensible header",
         Riff({Chunk("fmt ", FormatBody(1, 1, 48000, 16, true)), Chunk("data", data)}), 1, 6},
        {"data before fmt", Riff({Chunk("data", data), Chunk("fmt ", FormatBody(1, 2, 44100, 16))}),
         2, 6},
        {"data size past the end", truncated, 2, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (dir / "in.wav").string();
        WriteBytes(path, c.file);
        const PcmBuffer pcm = ReadWavFile(path);
        EXPECT_EQ(pcm.channels, c.channels);
        ASSERT_EQ(pcm.samples.size(), c.samples);
        EXPECT_EQ(std::vector<int16_t>(pcm.samples.begin(), pcm.samples.end()),
                  std::vector<int16_t>(samples.begin(), samples.begin() + c.samples));
    }
}

TEST(WavFile, RefusesWhatIsNot16BitPcm) {
    testsupport::TempDir dir;
    const std::vector<uint8_t> data(64, 0);
    // The built files each lack or alter one thing in an otherwise usable file, so a refusal
    // points to that check.
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
        {"empty", {}},
        {"not RIFF", std::vector<uint8_t>(64, 'x')},
        {"no fmt", Riff({Chunk("data", data)})},
        {"no data", Riff({Chunk("fmt ", FormatBody(1, 2, 44100, 16))})},
        {"24-bit", Riff({Chunk("fmt ", FormatBody(1, 2, 44100, 24)), Chunk("data", data)})},
        {"float", Riff({Chunk("fmt ", FormatBody(3, 2, 44100, 32)), Chunk("data", data)})},
        {"zero channels", Riff({Chunk("fmt ", FormatBody(1, 0, 44100, 16)), Chunk("data", data)})},
        {"short fmt", Riff({Chunk("fmt ", std::vector<uint8_t>(8, 1)), Chunk("data", data)})},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        const std::string path = (dir / "bad.wav").string();
        WriteBytes(path, bytes);
        EXPECT_THROW(ReadWavFile(path), DecodeError);
    }
    // A file that cannot be opened is reported with the same type as a malformed one.
    EXPECT_THROW(ReadWavFile((dir / "missing.wav").string()), DecodeError);
}

TEST(WavFile, WriteErrorsAreReported) {
    testsupport::TempDir dir;
    PcmBuffer pcm;
    pcm.sampleRate = 48000;
    pcm.channels = 2;
    pcm.samples.assign(96000, 100);
    EXPECT_THROW(WriteWavFile((dir / "no-dir" / "x.wav").string(), pcm), WavError);
    // On Linux /dev/full opens normally and fails each write for lack of space, so this reaches
    // the error path after opening.
    EXPECT_THROW(WriteWavFile("/dev/full", pcm), WavError);
    PcmBuffer ragged = pcm;
    // 95999 samples do not divide into whole stereo frames.
    ragged.samples.pop_back();
    EXPECT_THROW(WriteWavFile((dir / "x.wav").string(), ragged), WavError);
}

TEST(WavFile, FloatConversionSaturates) {
    // The scale is 32767 and results are rounded: 0.25 gives 8191.75 and so 8192. That makes -1
    // come out as -32767, and only values beyond it reach -32768. NaN needs a result of its own,
    // as converting it to an integer is undefined.
    const std::pair<float, int16_t> cases[] = {{0.0f, 0},
                                               {0.25f, 8192},
                                               {-0.25f, -8192},
                                               {1.0f, 32767},
                                               {-1.0f, -32767},
                                               {1.5f, 32767},
                                               {-1.5f, -32768},
                                               {std::nanf(""), 0},
                                               {std::numeric_limits<float>::infinity(), 32767},
                                               {-std::numeric_limits<float>::infinity(), -32768}};
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(codec::FloatToPcm16(in), out) << in;
    }
}

TEST(WavStreamWriter, WritesFloatBlocksAndFixesTheHeaderOnClose) {
    testsupport::TempDir dir;
    const std::string path = (dir / "capture.wav").string();
    std::vector<float> block(2 * 300);
    for (size_t i = 0; i < block.size(); ++i) {
        // Left gets 0.5 and right -2.0, which is out of range, so the right channel also shows
        // that the writer saturates.
        block[i] = static_cast<float>(i % 2 == 0 ? 0.5 : -2.0);
    }
    {
        codec::WavStreamWriter writer(path, 44100, 2);
        // The count is in frames, so 300 uses all 600 floats of the block.
        writer.WriteFloat(block.data(), 300);
        writer.WriteFloat(block.data(), 100);
        EXPECT_EQ(writer.FramesWritten(), 400u);
        writer.Close();
        // A second Close must do no harm, while writing after it is an error.
        writer.Close();
        EXPECT_THROW(writer.WriteFloat(block.data(), 1), WavError);
    }
    const PcmBuffer pcm = ReadWavFile(path);
    EXPECT_EQ(pcm.sampleRate, 44100);
    EXPECT_EQ(pcm.channels, 2);
    ASSERT_EQ(pcm.Frames(), 400u);
    EXPECT_EQ(pcm.samples[0], codec::FloatToPcm16(0.5f));
    EXPECT_EQ(pcm.samples[1], -32768);
    // The second block adds to the first: 400 frames of 4 bytes after the header make 1644.
    EXPECT_EQ(ReadBytes(path).size(), 44u + 400 * 4);
}

TEST(WavStreamWriter, DestructorFinishesAnOpenFile) {
    testsupport::TempDir dir;
    const std::string path = (dir / "capture.wav").string();
    const std::vector<float> block(256, 0.1f);
    {
        // The inner scope destroys the writer before the file is read; without a Close call, the
        // destructor has to complete the header.
        codec::WavStreamWriter writer(path, 48000, 1);
        writer.WriteFloat(block.data(), block.size());
    }
    EXPECT_EQ(ReadWavFile(path).Frames(), 256u);
}

TEST(WavStreamWriter, FullDiskIsReported) {
    // Opening, writing and closing stand in one block because buffering may delay the error to a
    // later step; the test accepts it from any of them.
    EXPECT_THROW(
        {
            codec::WavStreamWriter writer("/dev/full", 48000, 2);
            const std::vector<float> block(48000 * 2, 0.1f);
            writer.WriteFloat(block.data(), 48000);
            writer.Close();
        },
        WavError);
    // With no directory to create the file in, the constructor itself must throw.
    EXPECT_THROW(codec::WavStreamWriter("/nonexistent-dir/x.wav", 48000, 2), WavError);
}

}  // namespace
