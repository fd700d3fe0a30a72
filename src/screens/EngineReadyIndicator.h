#pragma once
// Shows one object while the launchpad's samples are still opening and another once the
// sound engine is ready to play (a status line in the transport row). Registered as
// "EngineReadyIndicator".

#include "scene/Component.h"
#include "scene/Ref.h"
#include "scene/SceneObject.h"

namespace screens {

class LaunchpadController;

class EngineReadyIndicator : public scene::Component {
  public:
    scene::Ref<LaunchpadController> launchpad;
    scene::Ref<scene::SceneObject> whileLoading;
    scene::Ref<scene::SceneObject> whenReady;

  protected:
    void OnEnable() override { Show(); }
    void Update() override { Show(); }

  private:
    void Show();
};

}  // namespace screens
