/*
 * Sends presses to the engine's loop and turns beats into pulses while the pad waits.
 */
#include "presets/LoopPadAsset.h"

#include "engine/SoundEngineController.h"

namespace presets {

void LoopPadAsset::HandlePointerDown(const scene::PointerEvent& event) {
    SoundPadAsset::HandlePointerDown(event);
    if (engine::SoundEngineController* engine = GetSoundEngineController())
        engine->PressLoop(SoundId());
}

void LoopPadAsset::Beat(int beat) {
    // Keeps beat within kBeatPulse; the reported state and the painted look are set separately, so
    // both must be waiting.
    if (beat < 0 || beat > 3 || LoopState != engine::LoopState::WAITING ||
        CurrentLook() != Colors::Look::Waiting)
        return;
    Pulse(kBeatPulse[beat]);
}

}  // namespace presets
