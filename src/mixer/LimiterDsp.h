#pragma once
// Look-ahead peak limiter: the gain each sample needs to stay under the ceiling is
// taken as a running minimum over the look-ahead window, recovers at the release rate
// and is averaged over the window, which provably keeps every output sample within the
// ceiling while the gain moves without steps. Latency: look-ahead - 1 frames.

#include <cstdint>
#include <vector>

#include "mixer/Dsp.h"

namespace mixer {

class LimiterDsp : public Dsp {
  public:
    static constexpr double kLookAheadMs = 1.5;

    LimiterDsp() : Dsp(UnitType::Limiter) {}
    void Prepare(int sampleRate, int maxFrames) override;
    void SetParameter(int index, float value) override;
    void Reset() override;
    void Process(float* io, int frames) override;

    int LatencyFrames() const { return _look - 1; }

  private:
    void UpdateRelease();

    int _look = 1;
    std::vector<float> _audio;       // interleaved ring of _look frames
    std::vector<float> _average;     // ring of _look smoothed gains
    std::vector<int64_t> _minIndex;  // monotonic deque ring (_look + 1)
    std::vector<float> _minValue;
    int _dqHead = 0, _dqSize = 0;
    int _pos = 0;  // ring position of _audio and _average
    int64_t _n = 0;
    double _sum = 0;
    float _released = 1.0f;
    float _releaseMs = 10.0f, _releaseCoef = 0.0f;
    float _ceiling = 1.0f;
    float _inputGain = 1.0f, _curInputGain = 1.0f;
    bool _primed = false;
};

}  // namespace mixer
