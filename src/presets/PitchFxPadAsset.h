#pragma once
// PitchFxPadAsset: an effect pad that changes the master's pitch while held
// (StartPitch(Pitch, Sweep)); with Sweep the pitch glides there and back. Registered as
// "PitchFxPadAsset".

#include "presets/FxPadAsset.h"

namespace presets {

class PitchFxPadAsset : public FxPadAsset {
  public:
    float Pitch = 1.0f;  // multiplier, 0..5
    bool Sweep = false;

  protected:
    void StartEffect(engine::SoundEngineController& engine) override;
    void StopEffect(engine::SoundEngineController& engine) override;
};

}  // namespace presets
