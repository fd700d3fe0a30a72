#include "presets/OneshotPadAsset.h"

#include "engine/SoundEngineController.h"

namespace presets {

void OneshotPadAsset::HandlePointerDown(const scene::PointerEvent& event) {
    SoundPadAsset::HandlePointerDown(event);
    engine::SoundEngineController* engine = GetSoundEngineController();
    if (!engine)
        return;  // no engine yet: the touch has no further effect
    engine->PressOneshot(SoundId());
    SetActive();
}

void OneshotPadAsset::HandlePointerUp(const scene::PointerEvent&) {
    SetInactive();
}

}  // namespace presets
