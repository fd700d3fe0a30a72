#pragma once
// Finds the metronome's clicks in captured output: the onset of each click (a decaying
// sine that starts at phase 0 out of silence) to a fraction of a frame, and whether it is
// the bar's accent (2 kHz) or a beat (1 kHz), told apart by the zero crossings of its
// first milliseconds so the volume does not matter. The onset is taken from where the
// sine crosses zero after it (half periods from its start), not from its level: a click
// that fades in (a voice unpaused on it ramps in over a block) is placed as exactly as a
// whole one. Fed in pieces of any size.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace synctest {

struct ClickOnset {
    double frame = 0.0;  // counted from the first frame fed
    bool accent = false;
};

class ClickDetector {
  public:
    // `threshold`: the level a click rises above out of the silence between clicks.
    explicit ClickDetector(int sampleRate, float threshold = 0.02f);

    // Mono samples following the last ones fed; appends the clicks whose first
    // milliseconds are in.
    void Feed(const float* mono, size_t count, std::vector<ClickOnset>* onsets);

  private:
    enum class State { Settling, Armed, Counting };
    static constexpr size_t kHistory = 128;  // a power of two
    static constexpr size_t kMaxCrossings = 64;

    void Step(float x, std::vector<ClickOnset>* onsets);
    void Count(uint64_t frame, float x);
    void Finish(std::vector<ClickOnset>* onsets);

    int _rate;
    // Silence this long arms the detector: a click's decay never counts as an onset.
    int _quietFrames;
    // Crossings are counted over this window after the onset: 16 for the accent, 8 for a beat.
    int _windowFrames;
    int _accentCrossings;
    float _threshold;
    // Where a click leaves the silence: the first of the samples above this before it
    // rose past the threshold.
    float _floor;
    State _state = State::Settling;
    uint64_t _frame = 0;
    int _run = 0;
    std::array<float, kHistory> _history{};
    uint64_t _start = 0;  // the first frame of the click
    float _last = 0.0f;
    uint64_t _lastFrame = 0;
    std::array<double, kMaxCrossings> _crossings{};
    size_t _numCrossings = 0;
};

}  // namespace synctest
