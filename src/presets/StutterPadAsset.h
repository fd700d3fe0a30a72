#pragma once
// StutterPadAsset: an effect pad that repeats a slice of Time ms of the master
// while held (StartStutter(Time)). Registered as "StutterPadAsset".

#include "presets/TimedFxPadAsset.h"

namespace presets {

class StutterPadAsset : public TimedFxPadAsset {
  public:
  protected:
    void StartEffect(engine::SoundEngineController& engine) override;
    void StopEffect(engine::SoundEngineController& engine) override;
};

}  // namespace presets
