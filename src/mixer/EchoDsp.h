#pragma once
// Echo: a stereo delay line with feedback, dry and wet levels. A delay change crossfades
// from the old tap to the new one; Reset clears the tail.

#include <vector>

#include "mixer/Dsp.h"

namespace mixer {

class EchoDsp : public Dsp {
  public:
    static constexpr float kMaxDelayMs = 5000.0f;

    EchoDsp() : Dsp(UnitType::Echo) {}
    void Prepare(int sampleRate, int maxFrames) override;
    void SetParameter(int index, float value) override;
    void Reset() override;
    void Process(float* io, int frames) override;

  private:
    int DelayFrames(float ms) const;

    std::vector<float> _buffer;  // interleaved ring
    int _capacity = 0;           // frames
    int _write = 0;
    float _delayMs = 500.0f;
    int _delay = 0;                                             // frames, the tap being faded in
    int _oldDelay = 0;                                          // the tap being faded out
    int _fadeLeft = 0;                                          // frames of crossfade left
    float _feedback = 0.5f, _dry = 1.0f, _wet = 1.0f;           // targets
    float _curFeedback = 0.5f, _curDry = 1.0f, _curWet = 1.0f;  // ramped per block
    bool _primed = false;
};

}  // namespace mixer
