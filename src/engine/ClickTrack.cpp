/*
 * Estimates how many bars a loop holds and renders a decaying sine click at each beat, one 16-bit
 * sample per frame. Make asks BeatFrame for both ends of a beat, so clicks stay on the loop's own
 * grid.
 */
#include "engine/ClickTrack.h"

#include <algorithm>
#include <cmath>

namespace engine {

int ClickTrack::BarsOf(uint32_t frames, int sampleRate, int bpm) {
    if (sampleRate <= 0 || bpm <= 0)
        return 1;
    // Seconds times beats per second, over beats per bar: 384000 frames at 48000 Hz and 120 bpm
    // are 8 s, or 16 beats.
    const double bars = static_cast<double>(frames) / sampleRate * bpm / (60.0 * kBeatsPerBar);
    return std::max(1, static_cast<int>(std::lround(bars)));
}

uint32_t ClickTrack::BeatFrame(uint32_t frames, int bars, int k) {
    const double beats = static_cast<double>(bars) * kBeatsPerBar;
    // Computed from the whole length, so rounding does not add up: for 100 frames and 8 beats, k =
    // 1 gives 13 and k = 2 exactly 25.
    return static_cast<uint32_t>(std::llround(static_cast<double>(frames) * k / beats));
}

std::vector<int16_t> ClickTrack::Make(uint32_t frames, int sampleRate, int bars) {
    std::vector<int16_t> pcm(frames, 0);
    if (sampleRate <= 0 || bars <= 0)
        return pcm;
    const auto clickFrames = static_cast<uint32_t>(sampleRate * kClickMs / 1000);
    // The sine starts at phase 0 (no step at the onset); the last 5 ms fade to exactly 0 so
    // the end of the decay leaves no step either.
    const double tau = 0.006 * sampleRate;
    const double fade = 0.005 * sampleRate;
    constexpr double kPi = 3.14159265358979323846;
    const int beats = bars * kBeatsPerBar;
    for (int k = 0; k < beats; ++k) {
        const uint32_t start = BeatFrame(frames, bars, k);
        const uint32_t next = BeatFrame(frames, bars, k + 1);
        const bool accent = k % kBeatsPerBar == 0;
        const double hz = accent ? kAccentHz : kBeatHz;
        const double level = accent ? kAccentLevel : kBeatLevel;
        // Cuts the click short when the next beat comes sooner, so clicks never overlap.
        const uint32_t n = std::min(clickFrames, next - start);
        for (uint32_t i = 0; i < n && start + i < frames; ++i) {
            double env = level * std::exp(-static_cast<double>(i) / tau);
            const double left = static_cast<double>(n - i);
            if (left < fade)
                env *= 0.5 - 0.5 * std::cos(kPi * left / fade);
            const double s = env * std::sin(2.0 * kPi * hz * i / sampleRate);
            pcm[start + i] = static_cast<int16_t>(std::lround(s * 32767.0));
        }
    }
    return pcm;
}

}  // namespace engine
