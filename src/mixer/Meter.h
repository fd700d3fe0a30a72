#pragma once
// RMS and peak per channel of a stereo signal over a window of about 2048 frames,
// accumulated on the mixer thread and published through atomics for the main thread.

#include <atomic>

#include "mixer/Types.h"

namespace mixer {

class Meter {
  public:
    static constexpr int kWindowFrames = 2048;

    // Mixer thread.
    void Accumulate(const float* interleaved, int frames);
    void Clear();
    // Any thread.
    void Read(MeterInfo* info) const;

  private:
    double _sum[2] = {0, 0};
    float _peak[2] = {0, 0};
    int _frames = 0;
    std::atomic<float> _rms[2] = {0.0f, 0.0f};
    std::atomic<float> _peakOut[2] = {0.0f, 0.0f};
};

}  // namespace mixer
