#include "presets/TremoloFxPadAsset.h"

#include "engine/SoundEngineController.h"

namespace presets {

void TremoloFxPadAsset::StartEffect(engine::SoundEngineController& engine) {
    // The time is the tremolo's period.
    _id = engine.StartTremolo(1000.0f / Time());
}
void TremoloFxPadAsset::StopEffect(engine::SoundEngineController& engine) {
    engine.StopTremolo(_id);
}

}  // namespace presets
