/*
 * Starts the engine's filter with the pad's cutoff and sweep flag, and stops it by the stored id.
 */
#include "presets/LpfFxPadAsset.h"

#include "engine/SoundEngineController.h"

namespace presets {

void LpfFxPadAsset::StartEffect(engine::SoundEngineController& engine) {
    _id = engine.StartFilter(LpfFreq, Sweep);
}
void LpfFxPadAsset::StopEffect(engine::SoundEngineController& engine) {
    engine.StopFilter(_id);
}

}  // namespace presets
