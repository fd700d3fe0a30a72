// The clock's tick scheduler on virtual time: windows of a JACK-like period asked for one
// after another, and every event's moment compared with the beat timeline it came from.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "midi/ClockSchedule.h"

namespace {

using midi::BeatAnchor;
using midi::ClockEvent;
using midi::ClockSchedule;

constexpr int64_t kPeriodNs = 5'333'333;  // 256 frames at 48 kHz
constexpr int64_t kSecond = 1'000'000'000;

// Runs windows over [from, to) against the anchor `at(t)` gives for each window's start,
// gathering every event.
template <class AnchorAt>
std::vector<ClockEvent> RunWindows(ClockSchedule& schedule, int64_t from, int64_t to, AnchorAt at) {
    std::vector<ClockEvent> events;
    ClockEvent buffer[64];
    for (int64_t t = from; t < to; t += kPeriodNs) {
        const size_t n = schedule.Next(at(t), t, std::min(t + kPeriodNs, to), buffer, 64);
        events.insert(events.end(), buffer, buffer + n);
    }
    return events;
}

BeatAnchor Running(double beatAtZero, double bpm, int64_t atNs, uint64_t generation = 1) {
    // The beat clock as published at atNs: it stood at beatAtZero at time 0.
    return BeatAnchor{true, generation, beatAtZero + atNs * bpm / 60e9, atNs, bpm};
}

std::vector<int64_t> TickTimes(const std::vector<ClockEvent>& events) {
    std::vector<int64_t> times;
    for (const ClockEvent& e : events)
        if (e.data[0] == ClockSchedule::kTick)
            times.push_back(e.atNs);
    return times;
}

TEST(ClockSchedule, StartWithTheFirstTickThenTicksOnTheBeatTimeline) {
    struct Case {
        const char* name;
        double bpm;
    };
    for (const Case c : {Case{"120", 120.0}, Case{"97.5", 97.5}, Case{"174", 174.0}}) {
        SCOPED_TRACE(c.name);
        ClockSchedule schedule;
        // The loops start at 100 ms: beat 0 is heard then.
        const int64_t start = 100'000'000;
        const double beatAtZero = -start * c.bpm / 60e9;
        const auto events = RunWindows(schedule, 0, 2 * kSecond,
                                       [&](int64_t t) { return Running(beatAtZero, c.bpm, t); });
        ASSERT_GE(events.size(), 2u);
        EXPECT_EQ(events[0].data[0], ClockSchedule::kStart);
        EXPECT_EQ(events[1].data[0], ClockSchedule::kTick);
        EXPECT_EQ(events[0].atNs, events[1].atNs);
        EXPECT_NEAR(events[0].atNs, start, 1);
        const auto ticks = TickTimes(events);
        const double spacing = 60e9 / (c.bpm * 24);
        for (size_t k = 0; k < ticks.size(); ++k)
            ASSERT_NEAR(ticks[k], start + k * spacing, 2) << "tick " << k;
        EXPECT_EQ(static_cast<int64_t>(ticks.size()),
                  static_cast<int64_t>(std::ceil((2 * kSecond - start) / spacing)));
    }
}

TEST(ClockSchedule, ATempoChangeMidBeatLosesAndDoublesNoTick) {
    // 120 bpm until 1.01 s (mid-beat), then 150 bpm from the beat the clock had reached.
    const int64_t change = 1'010'000'000;
    const double beatAtChange = change * 120.0 / 60e9;
    auto beatAt = [&](int64_t t) {
        return t < change ? t * 120.0 / 60e9 : beatAtChange + (t - change) * 150.0 / 60e9;
    };
    ClockSchedule schedule;
    const auto events = RunWindows(schedule, 0, 2 * kSecond, [&](int64_t t) {
        return BeatAnchor{true, 1, beatAt(t), t, t < change ? 120.0 : 150.0};
    });
    const auto ticks = TickTimes(events);
    // Every tick k lands where the timeline reaches beat k / 24, across the change.
    const double beatsAtEnd = beatAt(2 * kSecond);
    ASSERT_EQ(static_cast<int64_t>(ticks.size()), static_cast<int64_t>(std::ceil(beatsAtEnd * 24)));
    for (size_t k = 0; k < ticks.size(); ++k) {
        const double beat = k / 24.0;
        const double expected = beat < beatAtChange ? beat * 60e9 / 120.0
                                                    : change + (beat - beatAtChange) * 60e9 / 150.0;
        // A tick due just after the change but in the window that began before it was
        // placed on the old tempo's line: within one period of its own moment.
        ASSERT_NEAR(ticks[k], expected, kPeriodNs) << "tick " << k;
        if (k > 0) {
            ASSERT_GT(ticks[k], ticks[k - 1]) << "tick " << k;
        }
    }
}

TEST(ClockSchedule, ABeatClockThatStepsBackRepeatsNoTick) {
    // The published beat wobbles by a block either way from frame to frame (positions read
    // a block late or early): ticks still come once each, in order.
    ClockSchedule schedule;
    int i = 0;
    const auto events = RunWindows(schedule, 0, kSecond, [&](int64_t t) {
        const double wobble = (i++ % 2 ? 1 : -1) * 0.01;  // a 5 ms block at 120 bpm
        return BeatAnchor{true, 1, t * 120.0 / 60e9 + wobble, t, 120.0};
    });
    const auto ticks = TickTimes(events);
    EXPECT_NEAR(static_cast<double>(ticks.size()), 48.0, 1.0);
    for (size_t k = 1; k < ticks.size(); ++k)
        ASSERT_GT(ticks[k] - ticks[k - 1], 10'000'000) << "tick " << k;  // 20.8 ms apart
}

TEST(ClockSchedule, StopWhenEveryLoopStopsTicksAtTheTempoUntilTheNextStart) {
    ClockSchedule schedule;
    const int64_t stopAt = 94 * kPeriodNs, restartAt = 188 * kPeriodNs;
    const auto events = RunWindows(schedule, 0, 1500'000'000, [&](int64_t t) {
        if (t < stopAt)
            return Running(0.0, 120.0, t, 1);
        if (t < restartAt)
            return BeatAnchor{false, 1, 0.0, t, 120.0};
        return Running(-restartAt * 120.0 / 60e9, 120.0, t, 2);
    });
    std::vector<uint8_t> kinds;
    for (const ClockEvent& e : events)
        if (e.data[0] != ClockSchedule::kTick)
            kinds.push_back(e.data[0]);
    ASSERT_EQ(kinds, (std::vector<uint8_t>{ClockSchedule::kStart, ClockSchedule::kStop,
                                           ClockSchedule::kStart}));
    // Ticks all along at 120 bpm (20.83 ms), stopped or not, once each.
    const auto ticks = TickTimes(events);
    for (size_t k = 1; k < ticks.size(); ++k)
        ASSERT_GT(ticks[k], ticks[k - 1]);
    int stopped = 0;
    for (int64_t t : ticks)
        stopped += t > stopAt && t < restartAt;
    EXPECT_NEAR(stopped, 24, 1);
    // The second Start comes with the tick on the new first beat.
    const auto start2 = std::find_if(events.rbegin(), events.rend(), [](const ClockEvent& e) {
        return e.data[0] == ClockSchedule::kStart;
    });
    EXPECT_NEAR(start2->atNs, restartAt, 1);
    EXPECT_EQ(std::prev(start2)->data[0], ClockSchedule::kTick);
    EXPECT_EQ(std::prev(start2)->atNs, start2->atNs);
}

TEST(ClockSchedule, ARestartWithoutAStopSeenSendsStopThenStart) {
    ClockSchedule schedule;
    ClockEvent buffer[64];
    schedule.Next(Running(0.0, 120.0, 0, 1), 0, kPeriodNs, buffer, 64);
    const size_t n = schedule.Next(Running(0.0, 120.0, 0, 2), kPeriodNs, 2 * kPeriodNs, buffer, 64);
    ASSERT_GE(n, 2u);
    EXPECT_EQ(buffer[0].data[0], ClockSchedule::kStop);
    EXPECT_EQ(buffer[1].data[0], ClockSchedule::kStart);
    EXPECT_EQ(buffer[2].data[0], ClockSchedule::kTick);
}

TEST(ClockSchedule, SwitchedOffItStopsAndStartsAfreshWhenSwitchedOnAgain) {
    ClockSchedule schedule;
    ClockEvent buffer[64];
    auto anchor = [](int64_t t) { return Running(0.0, 120.0, t); };
    RunWindows(schedule, 0, 200'000'000, anchor);
    ASSERT_TRUE(schedule.Running());
    ASSERT_EQ(schedule.SwitchOff(200'000'000, buffer, 64), 1u);
    EXPECT_EQ(buffer[0].data[0], ClockSchedule::kStop);
    EXPECT_EQ(schedule.SwitchOff(205'000'000, buffer, 64), 0u);  // once
    // On again mid-run (beat 0.6): the clock joins on the next sixteenth, beat 0.75 (tick
    // 18, sixteenth 3): Song Position 3, Continue and its tick there; no burst of the ticks
    // missed meanwhile.
    const auto events = RunWindows(schedule, 300'000'000, 400'000'000, anchor);
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[0].size, 3);
    EXPECT_EQ(events[0].data[0], ClockSchedule::kSongPosition);
    EXPECT_EQ(events[0].data[1], 3);
    EXPECT_EQ(events[0].data[2], 0);
    EXPECT_EQ(events[1].data[0], ClockSchedule::kContinue);
    EXPECT_EQ(events[2].data[0], ClockSchedule::kTick);
    EXPECT_NEAR(events[1].atNs, 375'000'000, 1);
    EXPECT_EQ(events[2].atNs, events[1].atNs);
    const auto ticks = TickTimes(events);
    for (size_t k = 1; k < ticks.size(); ++k)
        EXPECT_NEAR(ticks[k] - ticks[k - 1], 20'833'333, 2);
}

TEST(ClockSchedule, OddAnchorsAndAFullBufferLoseNothing) {
    ClockSchedule schedule;
    ClockEvent buffer[64];
    // No tempo (no kit), or one out of range: nothing at all.
    for (double bpm : {0.0, -120.0, 5.0, 5000.0, std::nan("")}) {
        EXPECT_EQ(schedule.Next(BeatAnchor{true, 1, 0.0, 0, bpm}, 0, kSecond, buffer, 64), 0u)
            << bpm;
        EXPECT_EQ(schedule.Next(BeatAnchor{false, 1, 0.0, 0, bpm}, 0, kSecond, buffer, 64), 0u)
            << bpm;
    }
    // A window with more events than room: the rest follow in the next window, late.
    ClockSchedule full;
    const BeatAnchor a = Running(0.0, 600.0, 0);  // 240 ticks a second
    const size_t first = full.Next(a, 0, 100'000'000, buffer, 5);
    EXPECT_EQ(first, 5u);
    const size_t second = full.Next(a, 100'000'000, 100'000'001, buffer, 64);
    EXPECT_EQ(full.TicksSinceStart(), 24 + 1);
    EXPECT_EQ(second, 24u + 1 - 4);
    // A start seen a little late (half a sixteenth): Start still goes out, with the first
    // tick, and the ticks missed follow at once.
    ClockSchedule late;
    const size_t lateN =
        late.Next(Running(0.0, 120.0, 0), 62'500'000, 62'500'000 + kPeriodNs, buffer, 64);
    ASSERT_EQ(lateN, 1u + 4u);
    EXPECT_EQ(buffer[0].data[0], ClockSchedule::kStart);
    // A stall longer than a beat: the ticks missed are skipped, not sent in a burst.
    const size_t afterStall = full.Next(a, 3 * kSecond, 3 * kSecond + kPeriodNs, buffer, 64);
    EXPECT_LE(afterStall, 3u);
}

}  // namespace
