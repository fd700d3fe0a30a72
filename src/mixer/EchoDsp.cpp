/*
 * Delays the stereo block through a ring buffer and mixes the delayed signal with the input.
 * Prepare sizes the ring and must run before Process. SetParameter sets targets that Process
 * reaches linearly over one block; until the first Process sets _primed, levels and delay apply at
 * once, so a new unit starts without a ramp or crossfade.
 */
#include "mixer/EchoDsp.h"

#include <algorithm>
#include <cmath>

namespace mixer {

namespace {
constexpr int kCrossfadeFrames = 1024;

// At -80 dB and below the gain is exactly 0 instead of 0.0001 or less; -20 dB gives 0.1.
float DbToGain(float db) {
    return db <= -80.0f ? 0.0f : std::pow(10.0f, db / 20.0f);
}
}  // namespace

void EchoDsp::Prepare(int sampleRate, int maxFrames) {
    Dsp::Prepare(sampleRate, maxFrames);
    // At 48000 Hz this is 240000 + 2 frames, so the longest delay, 240000, still fits under
    // DelayFrames' upper limit of 240001.
    _capacity = static_cast<int>(std::ceil(kMaxDelayMs / 1000.0f * sampleRate)) + 2;
    _buffer.assign(static_cast<size_t>(_capacity) * 2, 0.0f);
    _write = 0;
    _delay = _oldDelay = DelayFrames(_delayMs);
    _fadeLeft = 0;
}

int EchoDsp::DelayFrames(float ms) const {
    const int d = static_cast<int>(std::lround(ms * 0.001 * _sampleRate));
    // At least 1, because Process reads the tap before it writes the current frame: a delay of 0
    // would read audio a whole ring old.
    return std::clamp(d, 1, _capacity - 1);
}

void EchoDsp::SetParameter(int index, float value) {
    switch (index) {
        case 0: {
            _delayMs = value;
            const int d = DelayFrames(value);
            if (d == _delay)
                break;
            if (_primed) {
                _oldDelay = _fadeLeft > 0 ? _oldDelay : _delay;
                _fadeLeft = kCrossfadeFrames;
            } else {
                _oldDelay = d;
            }
            _delay = d;
            break;
        }
        case 1:
            _feedback = value / 100.0f;
            break;
        case 2:
            _dry = DbToGain(value);
            break;
        case 3:
            _wet = DbToGain(value);
            break;
        default:
            return;
    }
    if (!_primed) {
        _curFeedback = _feedback;
        _curDry = _dry;
        _curWet = _wet;
    }
}

void EchoDsp::Reset() {
    std::fill(_buffer.begin(), _buffer.end(), 0.0f);
    _oldDelay = _delay;
    _fadeLeft = 0;
    _curFeedback = _feedback;
    _curDry = _dry;
    _curWet = _wet;
}

void EchoDsp::Process(float* io, int frames) {
    _primed = true;
    const float inv = 1.0f / static_cast<float>(frames);
    const float dFb = (_feedback - _curFeedback) * inv;
    const float dDry = (_dry - _curDry) * inv;
    const float dWet = (_wet - _curWet) * inv;
    float fb = _curFeedback, dry = _curDry, wet = _curWet;
    float* buf = _buffer.data();
    int w = _write;
    int r = w - _delay;
    if (r < 0)
        r += _capacity;
    int ro = w - _oldDelay;
    if (ro < 0)
        ro += _capacity;
    for (int f = 0; f < frames; ++f) {
        fb += dFb;
        dry += dDry;
        wet += dWet;
        float dl = buf[2 * r], dr = buf[2 * r + 1];
        if (_fadeLeft > 0) {
            // The fade may span several blocks, as _fadeLeft carries over; at 512 frames left both
            // taps count half.
            const float x = static_cast<float>(_fadeLeft) / kCrossfadeFrames;  // old share
            dl = dl * (1.0f - x) + buf[2 * ro] * x;
            dr = dr * (1.0f - x) + buf[2 * ro + 1] * x;
            --_fadeLeft;
        }
        const float il = io[2 * f], ir = io[2 * f + 1];
        buf[2 * w] = il + fb * dl;
        buf[2 * w + 1] = ir + fb * dr;
        io[2 * f] = dry * il + wet * dl;
        io[2 * f + 1] = dry * ir + wet * dr;
        if (++w == _capacity)
            w = 0;
        if (++r == _capacity)
            r = 0;
        if (++ro == _capacity)
            ro = 0;
    }
    _write = w;
    if (_fadeLeft == 0)
        _oldDelay = _delay;
    _curFeedback = _feedback;
    _curDry = _dry;
    _curWet = _wet;
}

}  // namespace mixer
