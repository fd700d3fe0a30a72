#pragma once
// Turns the system back key (Escape on a keyboard) into closing panels: every listed panel
// that is open closes at once; when none was open, the exit action runs instead. While one
// of the dialogs that answer the back key themselves is open, the key is theirs and the
// catcher does nothing.

#include <vector>

#include "scene/Component.h"
#include "scene/Listeners.h"
#include "scene/Ref.h"
#include "scene/SceneObject.h"

namespace screens {

class BackButtonCatcher : public scene::Component {
  public:
    std::vector<scene::Ref<scene::SceneObject>> objectsToDisable;
    scene::Listeners exitAction;
    std::vector<scene::Ref<scene::SceneObject>> objectsHandlingBack;

    // What one press of the back key does (Update calls it when the key went down).
    void OnBackPressed();

  protected:
    void Update() override;
};

}  // namespace screens
