/*
 * Runs the engine's distortion between StartEffect and StopEffect.
 */
#include "presets/DistortionFxPadAsset.h"

#include "engine/SoundEngineController.h"

namespace presets {

void DistortionFxPadAsset::StartEffect(engine::SoundEngineController& engine) {
    // Each start overwrites _id, so the stop names the latest one.
    _id = engine.StartDistortion(Gain);
}
void DistortionFxPadAsset::StopEffect(engine::SoundEngineController& engine) {
    engine.StopDistortion(_id);
}

}  // namespace presets
