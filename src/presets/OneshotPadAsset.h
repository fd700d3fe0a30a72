#pragma once
// OneshotPadAsset: a sound pad that plays a hit (PressOneshot) and shows the active look
// exactly while it is held. Registered as "OneshotPadAsset".

#include "presets/SoundPadAsset.h"

namespace presets {

class OneshotPadAsset : public SoundPadAsset {
  public:
    void HandlePointerDown(const scene::PointerEvent& event) override;
    void HandlePointerUp(const scene::PointerEvent& event) override;
};

}  // namespace presets
