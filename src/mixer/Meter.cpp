/*
 * Adds up squares and peaks block by block on the mixer thread and publishes them once a window is
 * full, so readers see the last finished window. The running sums are private to the mixer; the
 * atomics are what Read touches.
 */
#include "mixer/Meter.h"

#include <cmath>

namespace mixer {

void Meter::Accumulate(const float* p, int frames) {
    double s0 = 0, s1 = 0;
    float p0 = _peak[0], p1 = _peak[1];
    for (int i = 0; i < frames; ++i) {
        float l = p[2 * i], r = p[2 * i + 1];
        s0 += static_cast<double>(l) * l;
        s1 += static_cast<double>(r) * r;
        p0 = std::fmax(p0, std::fabs(l));
        p1 = std::fmax(p1, std::fabs(r));
    }
    _sum[0] += s0;
    _sum[1] += s1;
    _peak[0] = p0;
    _peak[1] = p1;
    _frames += frames;
    // Windows end on block boundaries: blocks of 1000 frames publish after 3000, and the RMS
    // divides by that real count. Relaxed order suffices for independent values, though a reader
    // may pair channels from neighbouring windows.
    if (_frames >= kWindowFrames) {
        for (int c = 0; c < 2; ++c) {
            _rms[c].store(static_cast<float>(std::sqrt(_sum[c] / _frames)),
                          std::memory_order_relaxed);
            _peakOut[c].store(_peak[c], std::memory_order_relaxed);
            _sum[c] = 0;
            _peak[c] = 0;
        }
        _frames = 0;
    }
}

void Meter::Clear() {
    for (int c = 0; c < 2; ++c) {
        _sum[c] = 0;
        _peak[c] = 0;
        _rms[c].store(0.0f, std::memory_order_relaxed);
        _peakOut[c].store(0.0f, std::memory_order_relaxed);
    }
    _frames = 0;
}

void Meter::Read(MeterInfo* info) const {
    *info = MeterInfo{};
    info->channels = 2;
    for (int c = 0; c < 2; ++c) {
        info->rms[c] = _rms[c].load(std::memory_order_relaxed);
        info->peak[c] = _peakOut[c].load(std::memory_order_relaxed);
    }
}

}  // namespace mixer
