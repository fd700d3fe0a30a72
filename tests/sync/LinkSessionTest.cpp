// The session on its own (no peer needed): the tempo it proposes, its beat timeline at
// host times, and the steady clock the audio drivers stamp blocks with on Link's clock.

#include "sync/LinkSession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

namespace {

int64_t SteadyNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

TEST(LinkSession, AloneItKeepsTheTempoItProposesAndItsBarLines) {
    linksync::LinkSession session(125.0);
    EXPECT_FALSE(session.IsEnabled());
    EXPECT_EQ(session.NumPeers(), 0u);
    EXPECT_DOUBLE_EQ(session.Tempo(), 125.0);
    session.SetTempo(97.5);
    EXPECT_DOUBLE_EQ(session.Tempo(), 97.5);
    session.SetTempo(5000.0);  // Link's own range
    EXPECT_DOUBLE_EQ(session.Tempo(), 999.0);

    // The timeline of a session whose tempo nobody changed: a tempo set a moment ago reaches
    // Link's own thread later and can move the beats a few ms' worth meanwhile (seen under
    // the thread sanitizer), so the bar lines are read from a session left alone.
    linksync::LinkSession timeline(120.0);
    const int64_t now = timeline.HostNowUs();
    const double beat = timeline.BeatAtTime(now);
    const double nextBar = std::ceil(beat / linksync::LinkSession::kQuantum + 1e-9) * 4.0;
    const int64_t at = timeline.TimeAtBeat(nextBar);
    EXPECT_GT(at, now);
    EXPECT_LE(at - now, 2'000'000 + 1);  // a bar at 120 bpm is 2 s
    EXPECT_NEAR(timeline.BeatAtTime(at), nextBar, 1e-3);
    const double phase = timeline.PhaseAtTime(at);
    EXPECT_TRUE(phase < 1e-3 || phase > 4.0 - 1e-3) << phase;
    // Half a bar later: beat 2 of the bar.
    EXPECT_NEAR(timeline.PhaseAtTime(at + 1'000'000), 2.0, 1e-3);
}

// Link applies a tempo on its own thread and, while doing so, writes the session's tempo
// back to what the app reads: a tempo set just before that moment could read as the one
// set before it. The engine would take such a read for a peer's change and stretch the
// loops back and forth, so a read after a set gives that set.
TEST(LinkSession, ATempoReadsBackAsSetWhileLinkAppliesTheOnesBefore) {
    linksync::LinkSession session(120.0);
    session.Enable(true);
    int stale = 0;
    double firstStale = 0.0;
    for (int i = 0; i < 3000; ++i) {
        const double bpm = 100.0 + (i % 50);
        session.SetTempo(bpm);
        const double read = session.Tempo();
        if (read != bpm && stale++ == 0)
            firstStale = read;
        EXPECT_EQ(read, bpm) << "set " << i;
        if (stale > 3)
            break;
    }
    EXPECT_EQ(stale, 0) << "first stale read: " << firstStale;
}

TEST(LinkSession, MapsSteadyTimeOntoLinksClock) {
    linksync::LinkSession session(120.0);
    const int64_t steady = SteadyNowNs();
    const int64_t host = session.HostNowUs();
    // 10 ms ahead on the steady clock is 10 ms ahead on Link's (the two clocks differ by
    // an offset, and by the adjustments of the system's time service, which are ppm).
    const int64_t mapped = session.HostTimeOfSteady(steady + 10'000'000);
    EXPECT_NEAR(static_cast<double>(mapped - host), 10'000.0, 5'000.0);
}

TEST(LinkSession, SaysWhyItCannotFindPeers) {
    linksync::LinkSession session(120.0);
    if (!linksync::LinkSession::Available()) {
        EXPECT_NE(session.Problem().find("LOOPGRID_LINK=OFF"), std::string::npos);
        session.Enable(true);
        EXPECT_FALSE(session.IsEnabled());
        return;
    }
    session.Enable(true);
    EXPECT_TRUE(session.IsEnabled());
    session.Enable(false);
    EXPECT_FALSE(session.IsEnabled());
}

}  // namespace
