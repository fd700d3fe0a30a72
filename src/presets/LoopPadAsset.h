#pragma once
// LoopPadAsset: a sound pad that starts or stops its loop (PressLoop). It never paints
// itself: its look follows the engine's loop events. Registered as "LoopPadAsset".

#include "engine/EngineTypes.h"
#include "presets/SoundPadAsset.h"

namespace presets {

class LoopPadAsset : public SoundPadAsset {
  public:
    // The last loop state the engine reported (written by the launchpad screen).
    engine::LoopState LoopState = engine::LoopState::STOPPED;

    void HandlePointerDown(const scene::PointerEvent& event) override;
};

}  // namespace presets
