#pragma once
// The audio player component of a scene object: it owns the object's clip player
// (os::ClipPlayer), which plays on the app's audio output, and stops it when the
// component is destroyed. Registered as "AudioSource".

#include "os/ClipPlayer.h"
#include "scene/Component.h"

namespace ui {

class AudioSource : public scene::Component {
  public:
    os::ClipPlayer& Player() { return _player; }

  protected:
    void OnDestroy() override;

  private:
    os::ClipPlayer _player;
};

}  // namespace ui
