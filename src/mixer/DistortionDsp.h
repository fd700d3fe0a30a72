#pragma once
// Distortion: a soft-clipping waveshaper y = (1 + k) x / (1 + k |x|), k = 2 level /
// (1 - level), followed by an automatic make-up gain that keeps the output's RMS level at
// the input's: level 0 is clean, towards 1 it saturates hard, and at every level the
// effect changes the tone, not the loudness (the shaper alone lifts a mix by 7-10 dB at
// high levels, which the master limiter then squashes). Never exceeds |x| <= 1 -> 1.

#include "mixer/Dsp.h"

namespace mixer {

class DistortionDsp : public Dsp {
  public:
    DistortionDsp() : Dsp(UnitType::Distortion) {}
    void Prepare(int sampleRate, int maxFrames) override;
    void SetParameter(int index, float value) override;
    void Reset() override { _primed = false; }
    void Resume() override { _primed = false; }
    void Process(float* io, int frames) override;

    // Frames between make-up gain updates (the gain moves linearly between them).
    static constexpr int kGainStep = 32;
    // Time constant of the input and output level detectors.
    static constexpr float kDetectorSeconds = 0.01f;

  private:
    void Prime(const float* io, int frames);

    float _k = 2.0f, _curK = 2.0f;
    bool _kSet = false;
    bool _primed = false;
    // Mean squares of the input and of the shaped signal (one-pole, both channels).
    float _inPower = 0, _outPower = 0;
    float _detectorCoeff = 1.0f / (kDetectorSeconds * 48000.0f);
    float _gain = 1;
};

}  // namespace mixer
