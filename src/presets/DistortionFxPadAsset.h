#pragma once
// DistortionFxPadAsset: an effect pad that distorts the master while held
// (StartDistortion(Gain)). Registered as "DistortionFxPadAsset".

#include "presets/FxPadAsset.h"

namespace presets {

class DistortionFxPadAsset : public FxPadAsset {
  public:
    float Gain = 0.5f;  // 0..1.5

  protected:
    void StartEffect(engine::SoundEngineController& engine) override;
    void StopEffect(engine::SoundEngineController& engine) override;
};

}  // namespace presets
