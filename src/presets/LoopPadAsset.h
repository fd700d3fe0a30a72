#pragma once
// LoopPadAsset: a sound pad that starts or stops its loop (PressLoop). It never paints
// itself: its look follows the engine's loop events, except that a waiting pad pulses on
// the beat (Beat). Registered as "LoopPadAsset".

#include "engine/EngineTypes.h"
#include "presets/SoundPadAsset.h"

namespace presets {

class LoopPadAsset : public SoundPadAsset {
  public:
    // The last loop state the engine reported (written by the launchpad screen).
    engine::LoopState LoopState = engine::LoopState::STOPPED;

    void HandlePointerDown(const scene::PointerEvent& event) override;

    // The engine's beat (-1 stopped, 0..3). While the pad waits for the next bar it pulses,
    // stronger on each beat, so the bar counts down to its start.
    void Beat(int beat);
    static constexpr float kBeatPulse[4] = {0.4f, 0.6f, 0.8f, 1.0f};
};

}  // namespace presets
