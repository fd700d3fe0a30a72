// Host time to output frames: a session's bar line lands on the frame heard at that host
// time, the output's latency (a block is heard after it is mixed) included.

#include "sync/FrameTimeline.h"

#include <gtest/gtest.h>

namespace {

TEST(FrameTimeline, MapsHostTimeToTheFrameHeardThenAndBack) {
    // Frame 1000 of a 44.1 kHz loop is heard at host time 5 s.
    const linksync::FrameTimeline t{1000.0, 5'000'000, 44100.0};
    EXPECT_DOUBLE_EQ(t.FrameAt(5'000'000), 1000.0);
    EXPECT_DOUBLE_EQ(t.FrameAt(5'500'000), 1000.0 + 22050.0);
    EXPECT_DOUBLE_EQ(t.FrameAt(4'900'000), 1000.0 - 4410.0);
    EXPECT_EQ(t.HostAt(1000.0 + 44100.0), 6'000'000);
    EXPECT_EQ(t.HostAt(t.FrameAt(7'123'456)), 7'123'456);
    // A pitch nudge of +0.1 % moves the loop 0.1 % faster through its frames.
    const linksync::FrameTimeline nudged{0.0, 0, 44100.0 * 1.001};
    EXPECT_NEAR(nudged.FrameAt(1'000'000), 44144.1, 1e-9);
    EXPECT_EQ((linksync::FrameTimeline{0.0, 42, 0.0}).HostAt(10.0), 42);
}

TEST(FrameTimeline, APositionReadAfterABlockIsHeardABlockAfterItsStamp) {
    // 256 frames at 48 kHz: 5.333 ms after the block's first frame leaves the output.
    EXPECT_EQ(linksync::EndOfBlockOutputNs(1'000'000'000, 256, 48000), 1'005'333'333);
    EXPECT_EQ(linksync::EndOfBlockOutputNs(0, 1024, 44100), 23'219'954);
    EXPECT_EQ(linksync::EndOfBlockOutputNs(77, 256, 0), 77);
}

}  // namespace
