#pragma once
// A group's volume stage: linear gain, ramped across a block whenever it changes.

#include "mixer/Dsp.h"

namespace mixer {

class FaderDsp : public Dsp {
  public:
    FaderDsp() : Dsp(UnitType::Volume) {}
    void SetParameter(int index, float value) override;
    void Reset() override { _current = _target; }
    void Process(float* io, int frames) override;

  private:
    float _current = 1.0f;
    float _target = 1.0f;
};

}  // namespace mixer
