#pragma once
// SoundEngineHost: the screen component that owns the scene's sound engine. Pads find the
// nearest host among their ancestors when they build their view, and the XY touch zone
// plays the host's engine. The launchpad screen controller derives from it.

#include "scene/Component.h"

namespace engine {
class SoundEngineController;
}

namespace presets {

class SoundEngineHost : public scene::Component {
  public:
    // The engine, or null while the screen has not created it.
    virtual engine::SoundEngineController* GetSoundEngineController() const = 0;
};

}  // namespace presets
