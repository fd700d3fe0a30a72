#pragma once
// LpfFxPadAsset: an effect pad that low-passes the master while held
// (StartFilter(LpfFreq, Sweep)); with Sweep the cutoff glides there and back. Registered as
// "LpfFxPadAsset".

#include "presets/FxPadAsset.h"

namespace presets {

class LpfFxPadAsset : public FxPadAsset {
  public:
    float LpfFreq = 1000.0f;  // Hz, 10..22000
    bool Sweep = false;

  protected:
    void StartEffect(engine::SoundEngineController& engine) override;
    void StopEffect(engine::SoundEngineController& engine) override;
};

}  // namespace presets
