/*
 * Starts the engine's pitch effect from Pitch and Sweep, and stops it by the id kept in _id.
 */
#include "presets/PitchFxPadAsset.h"

#include "engine/SoundEngineController.h"

namespace presets {

void PitchFxPadAsset::StartEffect(engine::SoundEngineController& engine) {
    _id = engine.StartPitch(Pitch, Sweep);
}
void PitchFxPadAsset::StopEffect(engine::SoundEngineController& engine) {
    engine.StopPitch(_id);
}

}  // namespace presets
