#pragma once
// DelayFxPadAsset: an effect pad that echoes the master while held:
// StartDelay(Time, Feedback, Mix). Registered as "DelayFxPadAsset".

#include "presets/TimedFxPadAsset.h"

namespace presets {

class DelayFxPadAsset : public TimedFxPadAsset {
  public:
    float Feedback = 0.5f;  // 0..1
    float Mix = 0.5f;       // 0..1, echo wet amount

  protected:
    void StartEffect(engine::SoundEngineController& engine) override;
    void StopEffect(engine::SoundEngineController& engine) override;
};

}  // namespace presets
