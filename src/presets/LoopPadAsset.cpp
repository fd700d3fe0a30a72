#include "presets/LoopPadAsset.h"

#include "engine/SoundEngineController.h"

namespace presets {

void LoopPadAsset::HandlePointerDown(const scene::PointerEvent& event) {
    SoundPadAsset::HandlePointerDown(event);
    if (engine::SoundEngineController* engine = GetSoundEngineController())
        engine->PressLoop(SoundId());
}

}  // namespace presets
