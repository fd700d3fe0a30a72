#include "presets/SoundPadAsset.h"

#include <string>

#include "core/Log.h"

namespace presets {

void SoundPadAsset::HandlePointerDown(const scene::PointerEvent&) {
    core::Log::Info("sound pad asset click: " + std::to_string(_soundId));
}

}  // namespace presets
