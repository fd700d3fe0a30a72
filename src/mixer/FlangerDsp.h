#pragma once
// Flanger: the input mixed with a copy delayed by 0.3 ms plus up to 6 ms x depth, the
// delay swept by a sine LFO at the rate; read with cubic interpolation.

#include <vector>

#include "mixer/Dsp.h"

namespace mixer {

class FlangerDsp : public Dsp {
  public:
    static constexpr double kMinDelayMs = 0.3;
    static constexpr double kSweepMs = 6.0;

    FlangerDsp() : Dsp(UnitType::Flanger) {}
    void Prepare(int sampleRate, int maxFrames) override;
    void SetParameter(int index, float value) override;
    void Reset() override;
    void Process(float* io, int frames) override;

  private:
    std::vector<float> _buffer;  // interleaved ring, power-of-two frames
    int _mask = 0;
    int _write = 0;
    float _mix = 0.5f, _curMix = 0.5f;
    float _depth = 1.0f;
    float _rate = 0.1f;
    double _lfoCos = 1.0, _lfoSin = 0.0;  // phasor of the sweep
    bool _primed = false;
};

}  // namespace mixer
