/*
 * Starts a stutter with the pad's current time and keeps the returned id, which the release needs
 * to stop it.
 */
#include "presets/StutterPadAsset.h"

#include "engine/SoundEngineController.h"

namespace presets {

void StutterPadAsset::StartEffect(engine::SoundEngineController& engine) {
    _id = engine.StartStutter(Time());
}
void StutterPadAsset::StopEffect(engine::SoundEngineController& engine) {
    engine.StopStutter(_id);
}

}  // namespace presets
