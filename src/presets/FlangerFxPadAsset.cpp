#include "presets/FlangerFxPadAsset.h"

#include "engine/SoundEngineController.h"

namespace presets {

void FlangerFxPadAsset::StartEffect(engine::SoundEngineController& engine) {
    // The engine takes the mix in percent.
    _id = engine.StartFlanger(Mix * 100.0f, Depth, Rate);
}
void FlangerFxPadAsset::StopEffect(engine::SoundEngineController& engine) {
    engine.StopFlanger(_id);
}

}  // namespace presets
