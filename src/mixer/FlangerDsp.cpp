/*
 * Writes each input frame into a power-of-two ring and mixes it with an interpolated read a
 * varying distance behind. Prepare sizes the ring for the longest delay, so it must run before
 * Process. Ring position, LFO phasor and reached mix carry over between blocks.
 */
#include "mixer/FlangerDsp.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace mixer {

void FlangerDsp::Prepare(int sampleRate, int maxFrames) {
    Dsp::Prepare(sampleRate, maxFrames);
    // At 48000 Hz this is 302 + 8 = 310 frames, rounded up to 512, so indices wrap with mask 511.
    // The 8 spare frames leave room for the interpolation's older neighbours.
    const int need = static_cast<int>((kMinDelayMs + kSweepMs) * 0.001 * sampleRate) + 8;
    int cap = 1;
    while (cap < need)
        cap <<= 1;
    _buffer.assign(static_cast<size_t>(cap) * 2, 0.0f);
    _mask = cap - 1;
    _write = 0;
}

void FlangerDsp::SetParameter(int index, float value) {
    switch (index) {
        case 0:
            _mix = value / 100.0f;
            break;
        case 1:
            _depth = value;
            break;
        case 2:
            _rate = value;
            break;
        default:
            return;
    }
    // Before the first block there is nothing to glide from, so the mix jumps; later changes ramp
    // across a block.
    if (!_primed)
        _curMix = _mix;
}

void FlangerDsp::Reset() {
    std::fill(_buffer.begin(), _buffer.end(), 0.0f);
    _lfoCos = 1.0;
    _lfoSin = 0.0;
    _curMix = _mix;
}

void FlangerDsp::Process(float* io, int frames) {
    _primed = true;
    const double fs = _sampleRate;
    const double minDelay = kMinDelayMs * 0.001 * fs;
    const double sweep = kSweepMs * 0.001 * fs * _depth;
    const double w = 2.0 * std::numbers::pi * _rate / fs;
    // Rotating the phasor by this fixed angle each frame replaces a sine call per sample.
    const double rc = std::cos(w), rs = std::sin(w);
    double c = _lfoCos, s = _lfoSin;
    const float dMix = (_mix - _curMix) / static_cast<float>(frames);
    float mix = _curMix;
    float* buf = _buffer.data();
    const int mask = _mask;
    int wr = _write;
    for (int f = 0; f < frames; ++f) {
        mix += dMix;
        const float il = io[2 * f], ir = io[2 * f + 1];
        buf[2 * wr] = il;
        buf[2 * wr + 1] = ir;
        // Delay in frames behind the sample just written; the LFO starts at its minimum.
        const double d = minDelay + sweep * 0.5 * (1.0 - c);
        const int di = static_cast<int>(d);
        const float t = static_cast<float>(d - di);
        // Samples at delays di-1, di, di+1, di+2: the read position moves backwards in time
        // as t grows, so interpolate from the newer to the older sample.
        const int i0 = (wr - di + 1) & mask, i1 = (wr - di) & mask, i2 = (wr - di - 1) & mask,
                  i3 = (wr - di - 2) & mask;
        // Cubic weights that sum to 1: t = 0 gives 0, 1, 0, 0 and t = 0.5 gives -0.0625, 0.5625,
        // 0.5625, -0.0625.
        const float t2 = t * t, t3 = t2 * t;
        const float w0 = 0.5f * (-t3 + 2 * t2 - t), w1 = 0.5f * (3 * t3 - 5 * t2 + 2),
                    w2 = 0.5f * (-3 * t3 + 4 * t2 + t), w3 = 0.5f * (t3 - t2);
        const float dl = w0 * buf[2 * i0] + w1 * buf[2 * i1] + w2 * buf[2 * i2] + w3 * buf[2 * i3];
        const float dr = w0 * buf[2 * i0 + 1] + w1 * buf[2 * i1 + 1] + w2 * buf[2 * i2 + 1] +
                         w3 * buf[2 * i3 + 1];
        io[2 * f] = (1.0f - mix) * il + mix * dl;
        io[2 * f + 1] = (1.0f - mix) * ir + mix * dr;
        wr = (wr + 1) & mask;
        const double nc = c * rc - s * rs;
        s = s * rc + c * rs;
        c = nc;
    }
    // Keep the phasor on the unit circle.
    const double norm = 1.0 / std::sqrt(c * c + s * s);
    _lfoCos = c * norm;
    _lfoSin = s * norm;
    _write = wr;
    _curMix = _mix;
}

}  // namespace mixer
