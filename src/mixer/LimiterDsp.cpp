/*
 * Delays the audio by a short window and scales it with a gain computed from the samples still
 * waiting in that window. Each frame passes through input gain, needed gain, windowed minimum,
 * release and average before the delayed frame is read. Prepare sizes the rings and must precede
 * Process, which carries their positions from block to block.
 */
#include "mixer/LimiterDsp.h"

#include "mixer/UnitParameters.h"

#include <algorithm>
#include <cmath>

namespace mixer {

namespace {
// Keeps float rounding in the gain average from reaching the ceiling itself.
constexpr float kCeilingMargin = 0.9999f;

// At 48000 Hz, 1.5 ms gives 72 frames and a latency of 71; the floor of 1 keeps the rings from
// being empty at very low rates.
int LookFrames(int sampleRate) {
    return std::max(1,
                    static_cast<int>(std::lround(LimiterDsp::kLookAheadMs * 0.001 * sampleRate)));
}
}  // namespace

int limiter_param::LatencyFrames(int sampleRate) {
    return LookFrames(sampleRate) - 1;
}

void LimiterDsp::Prepare(int sampleRate, int maxFrames) {
    Dsp::Prepare(sampleRate, maxFrames);
    _look = LookFrames(sampleRate);
    _audio.assign(static_cast<size_t>(_look) * 2, 0.0f);
    _average.assign(static_cast<size_t>(_look), 1.0f);
    // One entry more than the window, because Process pushes the new sample before it drops the
    // expired one.
    _minIndex.assign(static_cast<size_t>(_look) + 1, 0);
    _minValue.assign(static_cast<size_t>(_look) + 1, 1.0f);
    UpdateRelease();
    Reset();
}

void LimiterDsp::UpdateRelease() {
    const double frames = std::max(1.0, _releaseMs * 0.001 * _sampleRate);
    // One-pole coefficient: 10 ms at 48000 Hz is 480 frames, after which about 37% of the gap to
    // unity gain remains.
    _releaseCoef = static_cast<float>(1.0 - std::exp(-1.0 / frames));
}

void LimiterDsp::SetParameter(int index, float value) {
    switch (index) {
        case 0:
            _releaseMs = value;
            UpdateRelease();
            break;
        case 1:
            // Decibels to linear amplitude: -20 dB becomes 0.1.
            _ceiling = std::pow(10.0f, value / 20.0f);
            break;
        case 2:
            _inputGain = std::pow(10.0f, value / 20.0f);
            if (!_primed)
                _curInputGain = _inputGain;
            break;
        default:
            break;
    }
}

void LimiterDsp::Reset() {
    std::fill(_audio.begin(), _audio.end(), 0.0f);
    std::fill(_average.begin(), _average.end(), 1.0f);
    _dqHead = _dqSize = 0;
    _pos = 0;
    _n = 0;
    _sum = _look;
    _released = 1.0f;
    _curInputGain = _inputGain;
}

void LimiterDsp::Process(float* io, int frames) {
    _primed = true;
    const int look = _look;
    const int cap = look + 1;
    const float ceil = _ceiling * kCeilingMargin;
    const float dGain = (_inputGain - _curInputGain) / static_cast<float>(frames);
    float gain = _curInputGain;
    // Re-sum the window once per block so rounding cannot drift.
    double sum = 0;
    for (int i = 0; i < look; ++i)
        sum += _average[static_cast<size_t>(i)];
    const double invLook = 1.0 / look;
    float released = _released;
    const float relCoef = _releaseCoef;
    float* audio = _audio.data();
    float* avg = _average.data();
    int64_t* dqIdx = _minIndex.data();
    float* dqVal = _minValue.data();
    int head = _dqHead, size = _dqSize, pos = _pos;
    int64_t n = _n;
    for (int f = 0; f < frames; ++f, ++n) {
        gain += dGain;
        const float xl = io[2 * f] * gain, xr = io[2 * f + 1] * gain;
        const float peak = std::max(std::fabs(xl), std::fabs(xr));
        // A peak of 2.0 against a ceiling of 1.0 needs 0.9999 / 2 = 0.49995; quieter samples need
        // no reduction.
        const float need = peak > ceil ? ceil / peak : 1.0f;
        // Running minimum of the needed gain over the last `look` samples.
        while (size > 0) {
            int back = head + size - 1;
            if (back >= cap)
                back -= cap;
            // Older entries that are no smaller can never be the minimum again, so they go. Values
            // therefore rise from head to back and the head holds the minimum.
            if (dqVal[back] < need)
                break;
            --size;
        }
        int slot = head + size;
        if (slot >= cap)
            slot -= cap;
        dqIdx[slot] = n;
        dqVal[slot] = need;
        ++size;
        // At most one entry expires per frame, since n grows by one and the indices are distinct.
        if (dqIdx[head] <= n - look) {
            head = head + 1 == cap ? 0 : head + 1;
            --size;
        }
        const float windowMin = dqVal[head];
        // Release: recover toward 1, never above what the window needs.
        released = std::min(windowMin, released + (1.0f - released) * relCoef);
        sum += released - avg[pos];
        avg[pos] = released;
        const float g = static_cast<float>(sum * invLook);
        // Audio delayed by look - 1 frames: write, then read the oldest frame.
        audio[2 * pos] = xl;
        audio[2 * pos + 1] = xr;
        // The slot after the newest is the oldest. Every gain in the average was computed while
        // that frame was in the window, so none exceeds what it needs.
        const int rd = pos + 1 == look ? 0 : pos + 1;
        io[2 * f] = audio[2 * rd] * g;
        io[2 * f + 1] = audio[2 * rd + 1] * g;
        pos = rd;
    }
    _dqHead = head;
    _dqSize = size;
    _pos = pos;
    _n = n;
    _sum = sum;
    _released = released;
    _curInputGain = _inputGain;
}

}  // namespace mixer
