#pragma once
// Resonant low-pass: two-pole state-variable filter whose Q is 0.707 x resonance, so
// resonance 1 is flat and higher values lift a peak at the cutoff. Both glide smoothly.

#include "mixer/Dsp.h"
#include "mixer/Smoother.h"
#include "mixer/StateVariableFilter.h"

namespace mixer {

class LowPassResonantDsp : public Dsp {
  public:
    LowPassResonantDsp() : Dsp(UnitType::LowPassResonant) {}
    void Prepare(int sampleRate, int maxFrames) override;
    void SetParameter(int index, float value) override;
    void Reset() override;
    void Process(float* io, int frames) override;

  private:
    void Design();
    StateVariableFilter _svf;
    Smoother _logCutoff;
    Smoother _resonance;
    double _coef = 0.1;
    bool _primed = false;
    bool _initialised = false;
};

}  // namespace mixer
