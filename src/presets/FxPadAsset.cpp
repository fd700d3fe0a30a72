/*
 * Paints the pad first, then calls the subclass hook if there is an engine; without one, only the
 * look changes.
 */
#include "presets/FxPadAsset.h"

#include "engine/SoundEngineController.h"

namespace presets {

void FxPadAsset::HandlePointerDown(const scene::PointerEvent&) {
    SetActive();
    // Runs for every new holder, so a second finger starts the effect again.
    if (engine::SoundEngineController* engine = GetSoundEngineController())
        StartEffect(*engine);
}

void FxPadAsset::HandlePointerUp(const scene::PointerEvent&) {
    SetInactive();
    if (engine::SoundEngineController* engine = GetSoundEngineController())
        StopEffect(*engine);
}

}  // namespace presets
