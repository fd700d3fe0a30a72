#include "ClickDetector.h"

#include <cmath>

namespace synctest {

namespace {
constexpr double kQuietMs = 10.0;
constexpr double kWindowMs = 4.0;
constexpr double kAccentHz = 2000.0;
constexpr double kBeatHz = 1000.0;
constexpr int kSilentRun = 3;
}  // namespace

ClickDetector::ClickDetector(int sampleRate, float threshold)
    : _rate(sampleRate),
      _quietFrames(static_cast<int>(sampleRate * kQuietMs / 1000.0)),
      _windowFrames(static_cast<int>(sampleRate * kWindowMs / 1000.0)),
      // Halfway between the two tones' crossings in the window (two a period).
      _accentCrossings(static_cast<int>(std::lround((kAccentHz + kBeatHz) * kWindowMs / 1000.0))),
      _threshold(threshold),
      _floor(threshold / 64.0f) {}

void ClickDetector::Feed(const float* mono, size_t count, std::vector<ClickOnset>* onsets) {
    for (size_t i = 0; i < count; ++i)
        Step(mono[i], onsets);
}

void ClickDetector::Step(float x, std::vector<ClickOnset>* onsets) {
    const uint64_t frame = _frame++;
    _history[frame & (kHistory - 1)] = x;
    const bool loud = std::abs(x) > _threshold;
    switch (_state) {
        case State::Settling:
            _run = loud ? 0 : _run + 1;
            if (_run >= _quietFrames)
                _state = State::Armed;
            break;
        case State::Armed: {
            if (!loud)
                break;
            // Back to where the click left the silence (within the history kept): the last
            // few samples in a row at the floor. A zero crossing of the sine has one there
            // at most.
            uint64_t start = frame;
            int quiet = 0;
            for (uint64_t f = frame; f > 0 && frame - f + 1 < kHistory && quiet < kSilentRun; --f) {
                if (std::abs(_history[(f - 1) & (kHistory - 1)]) > _floor) {
                    quiet = 0;
                    start = f - 1;
                } else {
                    ++quiet;
                }
            }
            _start = start;
            _numCrossings = 0;
            _last = 0.0f;
            for (uint64_t f = start; f <= frame; ++f)
                Count(f, _history[f & (kHistory - 1)]);
            _state = State::Counting;
            break;
        }
        case State::Counting:
            Count(frame, x);
            if (frame >= _start + static_cast<uint64_t>(_windowFrames))
                Finish(onsets);
            break;
    }
}

void ClickDetector::Count(uint64_t frame, float x) {
    if (x == 0.0f)
        return;
    if (_last != 0.0f && (x > 0.0f) != (_last > 0.0f) && _numCrossings < kMaxCrossings) {
        // Where the line between the two samples meets zero.
        const double a = _last, b = x;
        _crossings[_numCrossings++] =
            static_cast<double>(_lastFrame) + a / (a - b) * static_cast<double>(frame - _lastFrame);
    }
    _last = x;
    _lastFrame = frame;
}

void ClickDetector::Finish(std::vector<ClickOnset>* onsets) {
    const bool accent = static_cast<int>(_numCrossings) >= _accentCrossings;
    // Crossing n lies n half periods after the onset.
    const double half = _rate / (2.0 * (accent ? kAccentHz : kBeatHz));
    // Which half period a crossing ends is rounded from the start found by level (good to a
    // few frames), so a stray crossing in the silence before does not shift the count.
    double sum = 0.0;
    int used = 0;
    for (size_t i = 0; i < _numCrossings; ++i) {
        const double n = std::round((_crossings[i] - static_cast<double>(_start)) / half);
        if (n < 1.0)
            continue;
        sum += _crossings[i] - n * half;
        ++used;
    }
    const double onset = used > 0 ? sum / used : static_cast<double>(_start);
    onsets->push_back({onset, accent});
    _run = 0;
    _state = State::Settling;
}

}  // namespace synctest
