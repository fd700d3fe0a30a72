#pragma once
// TremoloFxPadAsset: an effect pad that pulses the master's volume while held;
// Time is the tremolo's period (StartTremolo(1000 / Time), in Hz). Registered as
// "TremoloFxPadAsset".

#include "presets/TimedFxPadAsset.h"

namespace presets {

class TremoloFxPadAsset : public TimedFxPadAsset {
  public:
  protected:
    void StartEffect(engine::SoundEngineController& engine) override;
    void StopEffect(engine::SoundEngineController& engine) override;
};

}  // namespace presets
