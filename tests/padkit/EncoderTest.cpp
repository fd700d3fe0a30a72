// The Vorbis encoder returns exactly the frames it was given, deterministically.

#include <gtest/gtest.h>

#include <cmath>

#include "ContentBuilder.h"
#include "OggEncoder.h"
#include "PadkitTestUtil.h"

namespace padkit_test {
namespace {

// Encodes short synthetic signals with padkit, decodes them again through DecodeVorbis and
// compares what comes back with what went in. Tone supplies the input wherever the loop join is
// not the subject: 440 Hz on the left and 660 Hz on the right at half amplitude. The tests share
// no state and can run in any order.
padkit::Stereo Tone(size_t frames) {
    padkit::Stereo s(frames);
    for (size_t i = 0; i < frames; ++i) {
        s.l[i] = float(0.5 * std::sin(2 * M_PI * 440.0 * i / 44100.0));
        s.r[i] = float(0.5 * std::sin(2 * M_PI * 660.0 * i / 44100.0));
    }
    return s;
}

TEST(PadkitEncoder, DecodedLengthEqualsTheFramesEncoded) {
    for (bool loop : {false, true})
        for (size_t frames : {1u, 63u, 1000u, 4096u, 44099u, 75600u, 84672u, 117600u}) {
            SCOPED_TRACE(std::to_string(frames) + (loop ? " loop" : ""));
            Decoded d = DecodeVorbis(padkit::EncodeOggVorbis(Tone(frames), 1234, 0.5f, loop));
            // pcmTotal is the length the stream declares and Frames() counts what was really
            // decoded; either could be wrong alone.
            EXPECT_EQ(d.pcmTotal, int64_t(frames));
            EXPECT_EQ(d.Frames(), frames);
            EXPECT_EQ(d.channels, 2);
            EXPECT_EQ(d.rate, 44100);
        }
}

TEST(PadkitEncoder, ALoopEndsOnItsOwnContinuation) {
    // 98 Hz for exactly 84672 frames: a whole number of cycles, so the wrap is smooth in
    // the input; the decoded loop must keep it so.
    padkit::Stereo s(84672);
    // The sine makes 188 cycles in 84672 frames, so the phase at frame 84672 would equal that of
    // frame 0.
    for (size_t i = 0; i < s.Frames(); ++i)
        s.l[i] = s.r[i] = float(0.3 * std::sin(2 * M_PI * 188.0 * i / 84672.0));
    Decoded d = DecodeVorbis(padkit::EncodeOggVorbis(s, 9, 0.5f, true));
    ASSERT_EQ(d.Frames(), s.Frames());
    EXPECT_LT(JoinRatio(d.samples, 2), 1.5);
}

TEST(PadkitEncoder, SameInputSameBytesAndTheSerialIsOurs) {
    auto a = padkit::EncodeOggVorbis(Tone(20000), 77);
    auto b = padkit::EncodeOggVorbis(Tone(20000), 77);
    // Only the serial differs from the first two calls, so a difference in the bytes must come
    // from it.
    auto c = padkit::EncodeOggVorbis(Tone(20000), 78);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    ASSERT_GT(a.size(), 18u);
    // An Ogg page header keeps the stream serial in bytes 14 to 17, lowest byte first. The top
    // byte is widened before the shift so that it cannot run into the sign bit of an int.
    uint32_t serial = a[14] | (a[15] << 8) | (a[16] << 16) | (uint32_t(a[17]) << 24);
    EXPECT_EQ(serial, 77u);
    EXPECT_NE(padkit::StreamSerial("house", 0), padkit::StreamSerial("house", 1));
    EXPECT_NE(padkit::StreamSerial("house", 0), padkit::StreamSerial("trap", 0));
}

TEST(PadkitEncoder, CorruptStreamsAreRefusedByTheDecoder) {
    auto bytes = padkit::EncodeOggVorbis(Tone(5000), 5);
    // Twenty bytes end inside the first Ogg page header, whose fixed part alone is 27 bytes.
    std::vector<uint8_t> truncated(bytes.begin(), bytes.begin() + 20);
    EXPECT_THROW(DecodeVorbis(truncated), std::runtime_error);
    EXPECT_THROW(DecodeVorbis({}), std::runtime_error);
}

}  // namespace
}  // namespace padkit_test
