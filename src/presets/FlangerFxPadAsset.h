#pragma once
// FlangerFxPadAsset: an effect pad that flanges the master while held
// (StartFlanger(Mix * 100, Depth, Rate): the engine takes the mix in percent). Registered as
// "FlangerFxPadAsset".

#include "presets/FxPadAsset.h"

namespace presets {

class FlangerFxPadAsset : public FxPadAsset {
  public:
    float Rate = 1.0f;   // Hz, 0..10
    float Depth = 0.5f;  // 0..1
    float Mix = 0.5f;    // 0..1

  protected:
    void StartEffect(engine::SoundEngineController& engine) override;
    void StopEffect(engine::SoundEngineController& engine) override;
};

}  // namespace presets
