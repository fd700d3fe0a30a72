#pragma once
// Tremolo: gain modulated between 1 - depth and 1 by an LFO at the frequency; shape
// morphs the LFO from a sine (0) to a rounded square (1). Evaluated every 16 frames and
// interpolated in between.

#include "mixer/Dsp.h"

namespace mixer {

class TremoloDsp : public Dsp {
  public:
    TremoloDsp() : Dsp(UnitType::Tremolo) {}
    void SetParameter(int index, float value) override;
    void Reset() override;
    void Process(float* io, int frames) override;

    // Gain at LFO phase (radians) for the given depth and shape.
    static float GainAt(double phase, float depth, float shape);

  private:
    float _frequency = 5.0f, _depth = 1.0f, _shape = 0.0f;
    double _phase = 0.0;  // 0 = top of the wave (full gain)
    float _lastGain = 1.0f;
};

}  // namespace mixer
