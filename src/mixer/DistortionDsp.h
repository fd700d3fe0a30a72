#pragma once
// Distortion: a soft-clipping waveshaper y = (1 + k) x / (1 + k |x|), k = 2 level /
// (1 - level); level 0 is clean, towards 1 it saturates hard. Never exceeds |x| <= 1 -> 1.

#include "mixer/Dsp.h"

namespace mixer {

class DistortionDsp : public Dsp {
  public:
    DistortionDsp() : Dsp(UnitType::Distortion) {}
    void SetParameter(int index, float value) override;
    void Process(float* io, int frames) override;

  private:
    float _k = 2.0f, _curK = 2.0f;
    bool _primed = false;
};

}  // namespace mixer
