#pragma once
// Simple low-pass: two-pole Butterworth (12 dB/oct, -3 dB at the cutoff) whose cutoff
// glides smoothly, built on the state-variable filter.

#include "mixer/Dsp.h"
#include "mixer/Smoother.h"
#include "mixer/StateVariableFilter.h"

namespace mixer {

class LowPassSimpleDsp : public Dsp {
  public:
    LowPassSimpleDsp() : Dsp(UnitType::LowPassSimple) {}
    void Prepare(int sampleRate, int maxFrames) override;
    void SetParameter(int index, float value) override;
    void Reset() override;
    void Process(float* io, int frames) override;

  private:
    void Design();
    StateVariableFilter _svf;
    Smoother _logCutoff;  // log2 Hz
    double _coef = 0.1;
    bool _primed = false;
    bool _initialised = false;
};

}  // namespace mixer
