#include "presets/SoundPadAsset.h"

#include <string>

#include "core/Log.h"

namespace presets {

void SoundPadAsset::HandlePointerDown(const scene::PointerEvent&) {
    core::Log::Info("sound pad asset click: " + std::to_string(_soundId));
    // Only once an engine is loading the samples; before that a touch has no effect at all.
    if (CurrentLook() == Colors::Look::Loading && PeekSoundEngineController())
        Pulse();
}

}  // namespace presets
