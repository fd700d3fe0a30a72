/*
 * Checks the MP3 decoder against a file made by ffmpeg and against files with no audio in them.
 * The first test needs the tool and skips itself without it; the second makes its own files.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "TestSignals.h"
#include "ToolRunner.h"
#include "codec/Mp3Decoder.h"
#include "support/TempDir.h"

namespace {

using codec::DecodeError;
using codec::DecodeMp3File;

TEST(Mp3Decoder, DecodesAFileFromAnotherEncoderAtItsExactLength) {
    if (!codectest::HaveTool("ffmpeg")) {
        GTEST_SKIP() << "ffmpeg not installed";
    }
    testsupport::TempDir dir;
    const std::string path = (dir / "tone.mp3").string();
    bool ok = false;
    codectest::RunCommand(
        "ffmpeg -v error -y -f lavfi -i sine=frequency=1000:sample_rate=44100:"
        "duration=1.5 -ac 1 -c:a libmp3lame -b:a 128k " +
            codectest::ShellQuote(path),
        &ok);
    if (!ok) {
        GTEST_SKIP() << "ffmpeg cannot encode MP3 here";
    }
    const codec::PcmBuffer pcm = DecodeMp3File(path);
    EXPECT_EQ(pcm.sampleRate, 44100);
    EXPECT_EQ(pcm.channels, 1);
    // 1.5 s at 44100 Hz: the encoder's padding must be trimmed off exactly.
    EXPECT_EQ(pcm.Frames(), 66150u);
    // Leaves out 4410 frames, a tenth of a second, at the ends.
    EXPECT_NEAR(codectest::ZeroCrossingHz(pcm.samples, 1, 0, 44100, 4410), 1000.0, 2.0);
}

TEST(Mp3Decoder, RefusesFilesWithoutMpegAudio) {
    testsupport::TempDir dir;
    const auto write = [&](const std::string& name, const std::string& content) {
        std::ofstream out(dir / name, std::ios::binary);
        out << content;
        return (dir / name).string();
    };
    // The last case needs its explicit length of 10, as the header contains zero bytes. It
    // announces a tag of 0x10 bytes and exactly 16 follow, so the file ends where audio would
    // start.
    const std::string cases[] = {
        (dir / "missing.mp3").string(),
        write("empty.mp3", ""),
        write("text.mp3", std::string(20000, 'a')),
        write("zeros.mp3", std::string(20000, '\0')),
        write("id3-only.mp3", std::string("ID3\x04\x00\x00\x00\x00\x00\x10", 10).append(16, '\0')),
    };
    for (const std::string& path : cases) {
        SCOPED_TRACE(path);
        EXPECT_THROW(DecodeMp3File(path), DecodeError);
    }
}

}  // namespace
