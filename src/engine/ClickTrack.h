#pragma once
// The metronome's sound: a click track as long as the sync loop, a short decaying sine on
// every beat, higher and louder on the first beat of each bar. It loops on a voice of its
// own that runs in step with the loops, so every click falls on the beat clock's frame.

#include <cstdint>
#include <vector>

namespace engine {

struct ClickTrack {
    static constexpr float kAccentHz = 2000.0f;
    static constexpr float kBeatHz = 1000.0f;
    static constexpr float kAccentLevel = 0.9f;
    static constexpr float kBeatLevel = 0.5f;
    static constexpr int kClickMs = 30;
    static constexpr int kBeatsPerBar = 4;

    // Whole bars in a loop of `frames` at `sampleRate` and `bpm` (at least 1).
    static int BarsOf(uint32_t frames, int sampleRate, int bpm);
    // Where beat k (0 .. 4 x bars - 1) starts: round(k x bar / 4), bar = frames / bars.
    static uint32_t BeatFrame(uint32_t frames, int bars, int k);
    // Mono 16-bit PCM of `frames` frames with `bars` bars of clicks.
    static std::vector<int16_t> Make(uint32_t frames, int sampleRate, int bars);
};

}  // namespace engine
