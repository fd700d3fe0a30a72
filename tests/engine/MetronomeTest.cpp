// The metronome, measured in the rendered audio: its clicks start on the frames of the beat
// clock (the sync loop's bar split into four beats) at any block size, the first beat of
// the bar is the higher, louder one, switching it off and on keeps it in phase, it follows
// the loops' rewinds and pitch, it is silent without a clock, and the recording hears it
// only when asked.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

#include "EngineHarness.h"
#include "OggFixture.h"
#include "codec/Mp3Decoder.h"
#include "core/MainLoop.h"
#include "engine/ClickTrack.h"
#include "recordings/RecordsListTools.h"

using engine::ClickTrack;
using engine::SoundEngineController;
using namespace enginetest;

namespace {

constexpr int kTestBpm = 120;
constexpr float kLoopHz = 300.0f;
constexpr float kThreshold = 1e-3f;

// A one-bar loop at the mixer's rate (no resampling: a click's frame is exact), a plain
// sine so the clicks are the metronome's alone.
const std::vector<uint8_t>& Loop48k() {
    static const std::vector<uint8_t> ogg = [] {
        const int rate = EngineHarness::kRate;
        const int frames = rate * 60 / kTestBpm * 4;
        std::vector<float> pcm(static_cast<size_t>(frames) * 2);
        for (int f = 0; f < frames; ++f)
            pcm[2 * f] = pcm[2 * f + 1] =
                0.2f * static_cast<float>(std::sin(6.283185307179586 * kLoopHz * f / rate));
        return EncodeOgg(pcm, 2, rate);
    }();
    return ogg;
}

const std::vector<uint8_t>& Hit() {
    static const std::vector<uint8_t> ogg = MakeTone(500.0f, 100);
    return ogg;
}

// The frames from `from` on where a click starts: above the threshold after at least 2000
// quiet frames.
std::vector<size_t> Onsets(const std::vector<float>& stereo, size_t from, size_t to) {
    std::vector<size_t> out;
    size_t quiet = 2000;
    for (size_t f = from > 2000 ? from - 2000 : 0; f < to && f < stereo.size() / 2; ++f) {
        if (std::fabs(stereo[2 * f]) > kThreshold) {
            if (quiet >= 2000 && f >= from)
                out.push_back(f);
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    return out;
}

float Peak(const std::vector<float>& stereo, size_t from, size_t frames) {
    float p = 0;
    for (size_t f = from; f < from + frames && f < stereo.size() / 2; ++f)
        p = std::max(p, std::fabs(stereo[2 * f]));
    return p;
}

struct Blocks {
    int blockFrames;
    int framesPerTick;
};

class Metronome : public ::testing::TestWithParam<Blocks> {
  protected:
    void SetUp() override {
        const Blocks b = GetParam();
        h = std::make_unique<EngineHarness>(b.blockFrames, b.framesPerTick);
        h->MakeEngine(1, 2, kTestBpm);
        h->Engine().LoadNextSound(Loop48k(), 0, engine::SoundType::LOOP);
        h->Engine().LoadNextSound(Hit(), 1, engine::SoundType::ONESHOT);
        ASSERT_TRUE(h->WaitUntil([&] { return h->Engine().IsReadyToPlay(); }));
        ASSERT_EQ(h->Engine().SoundOf(0).GetLength(&len, mixer::TimeUnit::PcmFrames),
                  mixer::Result::Ok);
        bars = ClickTrack::BarsOf(len, EngineHarness::kRate, kTestBpm);
        ASSERT_EQ(bars, 1);
    }
    void TearDown() override { h.reset(); }

    void SetMetronome(bool on, float volume = 1.0f, bool recorded = false) {
        engine::TimingOptions t = h->Engine().GetTimingOptions();
        t.metronome = on;
        t.metronomeVolume = volume;
        t.metronomeRecorded = recorded;
        h->Engine().SetTimingOptions(t);
    }
    // The player's options as set in the preferences, frames before anything plays.
    void SetMetronomeBeforehand(bool on, float volume = 1.0f, bool recorded = false) {
        SetMetronome(on, volume, recorded);
        h->Frames(2);
    }
    // Presses the loop between two frames; the loops start with the second frame's audio.
    size_t PressLoop() {
        const size_t at = h->OutputFrames() + static_cast<size_t>(h->FramesPerTick());
        h->Engine().PressLoop(0);
        return at;
    }
    // The frame beat k of the loops started at `start` falls on. The click's sine starts
    // there at phase 0, so its first non-zero sample is the one after.
    size_t BeatAt(size_t start, int k) const {
        const int beats = 4 * bars;
        return start + static_cast<size_t>(k / beats) * len +
               ClickTrack::BeatFrame(len, bars, k % beats);
    }
    void RenderUntil(size_t frame) {
        while (h->OutputFrames() < frame)
            h->Frame();
    }
    // Every click between `from` and `to` on a beat of the loops started at `start`.
    void ExpectClicksOnBeats(size_t start, size_t from, size_t to) {
        const auto onsets = Onsets(h->Output(), from, to);
        std::vector<size_t> expected;
        for (int k = 0;; ++k) {
            const size_t beat = BeatAt(start, k);
            if (beat + 1 >= to)
                break;
            if (beat >= from)
                expected.push_back(beat + 1);
        }
        EXPECT_EQ(onsets, expected);
    }

    std::unique_ptr<EngineHarness> h;
    uint32_t len = 0;
    int bars = 0;
};

}  // namespace

TEST_P(Metronome, ClicksFallOnTheBeatClockToTheFrameWithTheFirstBeatAccented) {
    SetMetronomeBeforehand(true);
    h->Engine().SetChannelVolume(0, 0.0f);  // the loop silent: only the metronome is heard
    const size_t start = PressLoop();
    RenderUntil(start + 2 * len + 1000);
    ExpectClicksOnBeats(start, 0, start + 2 * len + 1000);
    // The first beat of each bar: higher and louder.
    const size_t clickFrames = EngineHarness::kRate * ClickTrack::kClickMs / 1000;
    for (int k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        const size_t at = BeatAt(start, k);
        const float accent = ToneLevel(h->Output(), at, clickFrames, ClickTrack::kAccentHz);
        const float beat = ToneLevel(h->Output(), at, clickFrames, ClickTrack::kBeatHz);
        if (k % 4 == 0) {
            EXPECT_GT(accent, 4 * beat);
            EXPECT_NEAR(Peak(h->Output(), at, clickFrames), ClickTrack::kAccentLevel, 0.1f);
        } else {
            EXPECT_GT(beat, 4 * accent);
            EXPECT_NEAR(Peak(h->Output(), at, clickFrames), ClickTrack::kBeatLevel, 0.1f);
        }
    }
}

TEST_P(Metronome, SwitchedOffAndOnWhilePlayingItStaysInPhase) {
    h->Engine().SetChannelVolume(0, 0.0f);
    h->Frames(2);
    const size_t start = PressLoop();
    RenderUntil(start + len / 3);
    EXPECT_TRUE(Onsets(h->Output(), 0, h->OutputFrames()).empty()) << "off: no click";
    SetMetronome(true, 0.5f);
    const size_t on = h->OutputFrames() + static_cast<size_t>(h->FramesPerTick());
    RenderUntil(start + len + len / 2 + len / 8);
    SetMetronome(false);
    const size_t off = h->OutputFrames() + 2 * static_cast<size_t>(h->FramesPerTick());
    RenderUntil(start + 2 * len + len / 8);
    SetMetronome(true, 0.5f);
    const size_t again = h->OutputFrames() + static_cast<size_t>(h->FramesPerTick());
    RenderUntil(start + 3 * len + 1000);
    ExpectClicksOnBeats(start, on, off);
    EXPECT_LT(Peak(h->Output(), off, start + 2 * len + len / 8 - off), kThreshold)
        << "switched off: silent";
    ExpectClicksOnBeats(start, again, h->OutputFrames());
    // At its volume: half of the full-scale click.
    EXPECT_NEAR(Peak(h->Output(), BeatAt(start, 9), 1440), 0.5f * ClickTrack::kBeatLevel, 0.05f);
}

TEST_P(Metronome, SilentWithoutAClockAndBackInPhaseWithTheRewoundLoops) {
    SetMetronome(true);
    h->Engine().SetChannelVolume(0, 0.0f);
    h->Frames(30);
    EXPECT_TRUE(Onsets(h->Output(), 0, h->OutputFrames()).empty()) << "no loop ran yet";
    const size_t start = PressLoop();
    RenderUntil(start + len / 2 + 1000);
    h->Engine().StopAll();  // the clock stops
    const size_t stopped = h->OutputFrames() + 2 * static_cast<size_t>(h->FramesPerTick());
    RenderUntil(start + 2 * len);
    EXPECT_LT(Peak(h->Output(), stopped, h->OutputFrames() - stopped), kThreshold)
        << "no clock: silent";
    // A press rewinds every loop and the click voice with them.
    const size_t rewound = PressLoop();
    RenderUntil(rewound + len + 1000);
    // The rewind's first click fades in with the loops over one block: count from beat 1.
    ExpectClicksOnBeats(rewound, rewound + 100, h->OutputFrames());
}

TEST_P(Metronome, FollowsTheMasterPitch) {
    SetMetronomeBeforehand(true);
    h->Engine().SetChannelVolume(0, 0.0f);
    h->Engine().StartPitch(2.0f, false);
    const size_t start = PressLoop();
    RenderUntil(start + len + 1000);
    // Twice as fast: beat k at half its frame (the voices step 2 frames a frame).
    const auto onsets = Onsets(h->Output(), 0, h->OutputFrames());
    ASSERT_GE(onsets.size(), 8u);
    for (int k = 0; k < 8; ++k) {
        const size_t expected =
            start +
            (ClickTrack::BeatFrame(len, bars, k % 4) + static_cast<size_t>(k / 4) * len) / 2;
        EXPECT_NEAR(static_cast<double>(onsets[k]), static_cast<double>(expected) + 1.0, 1.0) << k;
    }
}

// The strongest accent-click tone in 30 ms windows of a take (or of what was heard).
float StrongestAccent(const std::vector<float>& stereo, size_t from, size_t to) {
    float best = 0;
    for (size_t f = from; f + 1440 <= to; f += 480)
        best = std::max(best, ToneLevel(stereo, f, 1440, ClickTrack::kAccentHz));
    return best;
}

TEST_P(Metronome, ATempoChangeTakesTheClicksAlongOnTheLoopsSample) {
    SetMetronomeBeforehand(true);
    h->Engine().SetChannelVolume(0, 0.0f);
    const size_t start = PressLoop();
    RenderUntil(start + len / 2);
    engine::TimingOptions t = h->Engine().GetTimingOptions();
    t.tempoPercent = 125;
    h->Engine().SetTimingOptions(t);
    ASSERT_TRUE(h->WaitUntil([&] { return !h->Engine().IsChangingTempo(); }));
    ASSERT_EQ(h->Engine().TempoPercent(), 125);
    const uint32_t newLen = SoundEngineController::LOOP_LEN[0];
    ASSERT_EQ(newLen, static_cast<uint32_t>(std::lround(len * 100.0 / 125)));
    const size_t switched = h->OutputFrames();
    RenderUntil(switched + 3 * newLen);

    // The click voice and the sync loop read from one block: on the same frame of one length.
    const mixer::Voice voices[] = {h->Engine().VoiceOf(0), h->Engine().MetronomeVoice()};
    uint32_t pos[2] = {0, 0};
    ASSERT_EQ(h->System().GetVoicePositions(voices, 2, pos, mixer::TimeUnit::PcmFrames),
              mixer::Result::Ok);
    EXPECT_EQ(pos[1], pos[0]);
    // And the clicks heard since come a new beat apart (a quarter of the new bar, to the frame
    // the click track rounds to).
    const auto onsets = Onsets(h->Output(), switched + newLen / 8, h->OutputFrames());
    ASSERT_GE(onsets.size(), 8u);
    for (size_t i = 1; i < onsets.size(); ++i)
        EXPECT_NEAR(static_cast<double>(onsets[i] - onsets[i - 1]), newLen / 4.0, 1.0) << i;
}

TEST_P(Metronome, TheRecordingHearsItOnlyWhenAsked) {
    for (const bool recorded : {false, true}) {
        SCOPED_TRACE(recorded ? "recorded" : "not recorded");
        TearDown();  // a fresh engine (and take) for each case
        SetUp();
        SetMetronomeBeforehand(true, 1.0f, recorded);
        const size_t start = PressLoop();
        h->Frame();
        const size_t recordFrom = h->OutputFrames();
        h->Engine().StartRecord();
        RenderUntil(start + 2 * len + 1000);
        const size_t recordTo = h->OutputFrames();
        auto stop = h->Engine().StopRecord();
        ASSERT_TRUE(h->WaitUntil([&] { return stop.IsDone(); }));
        stop.Result();
        codec::PcmBuffer take =
            codec::DecodeMp3File(recordings::RecordsListTools::GetTempRecordAbsFilename());
        std::vector<float> pcm(take.samples.size());
        for (size_t i = 0; i < pcm.size(); ++i)
            pcm[i] = take.samples[i] / 32768.0f;
        // Heard either way; in the take only when asked. The loop is in both.
        EXPECT_GT(StrongestAccent(h->Output(), recordFrom, recordTo), 0.1f);
        const float inTake = StrongestAccent(pcm, 0, pcm.size() / 2);
        if (recorded)
            EXPECT_GT(inTake, 0.1f);
        else
            EXPECT_LT(inTake, 0.01f);
        EXPECT_GT(ToneLevel(pcm, pcm.size() / 4, 4800, kLoopHz), 0.1f);
    }
}

// Count-in: the record press waits one bar with the clicks sounding (the metronome itself
// off here), then the take starts on a bar line; where it started is read from the tap's
// counts: the stop ends it at once, between two frames.
class CountIn : public Metronome {
  protected:
    void SetCountIn() {
        engine::TimingOptions t = h->Engine().GetTimingOptions();
        t.countIn = true;
        h->Engine().SetTimingOptions(t);
        h->Engine().SetChannelVolume(0, 0.0f);
        h->Frames(2);
    }
    // Stops the take now; gives the output frame it started at.
    size_t StopAndFindTakeStart() {
        const size_t stopAt = h->OutputFrames();
        auto stop = h->Engine().StopRecord();
        EXPECT_TRUE(h->WaitUntil([&] { return stop.IsDone(); }));
        stop.Result();
        const auto counts = SoundEngineController::GetRecordCounts();
        EXPECT_EQ(counts.framesHanded, counts.framesMixed);
        EXPECT_EQ(counts.framesWritten, counts.framesMixed);
        return stopAt - static_cast<size_t>(counts.framesMixed);
    }
    void ExpectTakeStartsAt(size_t takeStart, size_t barLine) { EXPECT_EQ(takeStart, barLine); }
    // Bar-locked recording on, a loop playing and a take asked for half a bar in: the take
    // waits for the next bar line. Gives the loop's start frame.
    size_t StartBarLockedTakeMidBar() {
        engine::TimingOptions t;
        t.barLockedRecording = true;
        h->Engine().SetTimingOptions(t);
        const size_t start = PressLoop();
        RenderUntil(start + len / 2);
        h->Engine().StartRecord();
        return start;
    }
};

TEST_P(CountIn, WithAClockTheTakeStartsOneBarAfterTheNextBarLine) {
    SetCountIn();
    const size_t start = PressLoop();
    RenderUntil(start + len / 2 + len / 7);  // inside the first bar
    const size_t pressed = h->OutputFrames();
    h->Engine().StartRecord();
    EXPECT_TRUE(h->Engine().IsCountingIn());
    EXPECT_FALSE(SoundEngineController::IsRecording());
    RenderUntil(start + 2 * len - 3 * static_cast<size_t>(h->FramesPerTick()));
    EXPECT_TRUE(h->Engine().IsCountingIn());
    RenderUntil(start + 3 * len + 500);
    EXPECT_FALSE(h->Engine().IsCountingIn());
    EXPECT_TRUE(SoundEngineController::IsRecording());
    // The count-in bar is the second: its four clicks, and none in the take.
    ExpectClicksOnBeats(start, start + len, start + 2 * len);
    EXPECT_EQ(Onsets(h->Output(), pressed, start + len).size(), 0u);
    EXPECT_EQ(Onsets(h->Output(), start + 2 * len, h->OutputFrames()).size(), 0u);
    ExpectTakeStartsAt(StopAndFindTakeStart(), start + 2 * len);
}

TEST_P(CountIn, WithoutAClockTheTakeStartsOneBarAfterTheFirstClick) {
    SetCountIn();
    const size_t pressed = h->OutputFrames();
    h->Engine().StartRecord();
    EXPECT_TRUE(h->Engine().IsCountingIn());
    RenderUntil(pressed + len + 10 * static_cast<size_t>(h->FramesPerTick()));
    const auto onsets = Onsets(h->Output(), pressed, h->OutputFrames());
    ASSERT_EQ(onsets.size(), 4u);
    const size_t first = onsets[0] - 1;  // the click's sine starts at 0 on its frame
    EXPECT_LE(first - pressed, 3 * static_cast<size_t>(h->FramesPerTick()));
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(onsets[k], first + ClickTrack::BeatFrame(len, bars, k) + 1) << k;
    EXPECT_FALSE(h->Engine().IsCountingIn());
    ExpectTakeStartsAt(StopAndFindTakeStart(), first + len);
}

TEST_P(CountIn, PressingAgainCancelsWithoutATake) {
    SetCountIn();
    const std::string path = recordings::RecordsListTools::GetTempRecordAbsFilename();
    const size_t start = PressLoop();
    RenderUntil(start + len + len / 3);
    h->Engine().StartRecord();
    RenderUntil(start + 2 * len + len / 3);  // counting in: two clicks of its bar heard
    ASSERT_TRUE(h->Engine().IsCountingIn());
    const size_t cancelled = h->OutputFrames();
    auto stop = h->Engine().StopRecord();
    EXPECT_TRUE(stop.IsDone()) << "nothing to finish";
    EXPECT_FALSE(h->Engine().IsCountingIn());
    EXPECT_FALSE(std::filesystem::exists(path)) << "no take";
    RenderUntil(start + 4 * len);
    EXPECT_FALSE(SoundEngineController::IsRecording());
    EXPECT_EQ(Onsets(h->Output(), cancelled + 2 * static_cast<size_t>(h->FramesPerTick()),
                     h->OutputFrames())
                  .size(),
              0u)
        << "the clicks stop with the count-in";
    ASSERT_TRUE(h->WaitUntil([] { return !SoundEngineController::IsFinishingReleasedRecord(); }));
    // The next press counts in again and records.
    h->Engine().StartRecord();
    RenderUntil(start + 6 * len + 500);
    ExpectTakeStartsAt(StopAndFindTakeStart(), start + 6 * len);
    EXPECT_TRUE(std::filesystem::exists(path));
}

// Bar-locked takes start on a bar line and end on one: whole bars to the frame, in the
// tap's counts and in the MP3 (whose tag gives its exact length).
TEST_P(CountIn, BarLockedTakesAreWholeBars) {
    struct Case {
        const char* name;
        bool clock;
        bool countIn;
        double pressAt;  // bars from the origin (the loops' start, or the press)
        int startBar;    // where the take starts
        double stopAt;
        int endBar;
    };
    const Case cases[] = {
        {"the next bar line", true, false, 0.33, 1, 3.2, 4},
        {"close to a line: the one after", true, false, 0.97, 2, 3.97, 5},
        {"after a count-in", true, true, 0.33, 2, 4.5, 5},
        {"without a clock: from the press", false, false, 0, 0, 2.5, 3},
        {"in the frame the loops start: with them", true, false, 0, 0, 1.5, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        engine::TimingOptions t;
        t.barLockedRecording = true;
        t.countIn = c.countIn;
        h->Engine().SetTimingOptions(t);
        h->Engine().SetChannelVolume(0, 0.0f);
        h->Frames(2);
        const auto bars = [&](double b) { return static_cast<size_t>(b * len); };
        size_t origin = 0;
        if (c.clock) {
            origin = PressLoop();
            if (c.pressAt > 0)
                RenderUntil(origin + bars(c.pressAt));
        } else {
            origin = h->OutputFrames() + static_cast<size_t>(h->FramesPerTick());
        }
        h->Engine().StartRecord();
        EXPECT_EQ(h->Engine().IsWaitingForTake(), c.startBar > 0);
        if (c.startBar > 0) {
            RenderUntil(origin + c.startBar * len - 3 * static_cast<size_t>(h->FramesPerTick()));
            EXPECT_TRUE(h->Engine().IsWaitingForTake());
        }
        RenderUntil(origin + bars(c.stopAt));
        EXPECT_FALSE(h->Engine().IsWaitingForTake());
        auto stop = h->Engine().StopRecord();
        RenderUntil(origin + c.endBar * len - 3 * static_cast<size_t>(h->FramesPerTick()));
        EXPECT_TRUE(SoundEngineController::IsRecording()) << "until the bar line";
        ASSERT_TRUE(h->WaitUntil([&] { return stop.IsDone(); }));
        stop.Result();
        const auto counts = SoundEngineController::GetRecordCounts();
        EXPECT_EQ(counts.framesMixed, static_cast<uint64_t>(c.endBar - c.startBar) * len);
        EXPECT_EQ(counts.framesHanded, counts.framesMixed);
        EXPECT_EQ(counts.framesWritten, counts.framesMixed);
        const codec::PcmBuffer take =
            codec::DecodeMp3File(recordings::RecordsListTools::GetTempRecordAbsFilename());
        EXPECT_EQ(take.Frames(), counts.framesMixed);
    }
}

TEST_P(CountIn, AStopBeforeTheBarLockedTakeStartsCancelsIt) {
    const size_t start = StartBarLockedTakeMidBar();
    ASSERT_TRUE(h->Engine().IsWaitingForTake());
    EXPECT_FALSE(h->Engine().IsCountingIn());
    auto stop = h->Engine().StopRecord();
    EXPECT_TRUE(stop.IsDone());
    RenderUntil(start + 2 * len);
    EXPECT_FALSE(SoundEngineController::IsRecording());
    EXPECT_EQ(SoundEngineController::GetRecordCounts().framesMixed, 0u);
    EXPECT_FALSE(std::filesystem::exists(recordings::RecordsListTools::GetTempRecordAbsFilename()));
}

// A waiting take cancelled as a test ends: its writer is closed on a worker, and the take
// counts as finishing until the main thread resumes that flow. The next test's start drops
// whatever is posted (what ResetForTests does here), so the harness must not leave before
// the flow is done, or every later test of the process would wait for a take that never ends.
TEST_P(CountIn, ATakeCancelledAsTheHarnessGoesIsFinishedBeforeTheNextTest) {
    StartBarLockedTakeMidBar();
    ASSERT_TRUE(h->Engine().IsWaitingForTake());
    auto stop = h->Engine().StopRecord();
    EXPECT_TRUE(stop.IsDone());
    h.reset();
    core::MainLoop::ResetForTests();
    EXPECT_FALSE(SoundEngineController::IsFinishingReleasedRecord());
}

INSTANTIATE_TEST_SUITE_P(BlockSizes, CountIn,
                         ::testing::Values(Blocks{64, EngineHarness::kFramesPerTick},
                                           Blocks{1024, 2048}),
                         [](const auto& info) {
                             return "block" + std::to_string(info.param.blockFrames);
                         });

INSTANTIATE_TEST_SUITE_P(BlockSizes, Metronome,
                         ::testing::Values(Blocks{64, EngineHarness::kFramesPerTick},
                                           Blocks{1024, 2048}),
                         [](const auto& info) {
                             return "block" + std::to_string(info.param.blockFrames);
                         });
