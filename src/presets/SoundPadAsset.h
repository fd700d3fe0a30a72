#pragma once
// SoundPadAsset: a pad that plays one of the engine's sound slots; the base of loop pads
// and one-shot pads. Its press logs "sound pad asset click: <id>"; a press while the pad
// still shows its loading look pulses it, so the tap is seen even though nothing plays yet.

#include <cstdint>

#include "presets/PadAsset.h"

namespace presets {

class SoundPadAsset : public PadAsset {
  public:
    // The engine sound id (set by the launchpad screen from LoadNextSound).
    int32_t SoundId() const { return _soundId; }
    void SetSoundId(int32_t id) { _soundId = id; }

    void HandlePointerDown(const scene::PointerEvent& event) override;

  protected:
    SoundPadAsset() = default;

  private:
    int32_t _soundId = 0;
};

}  // namespace presets
