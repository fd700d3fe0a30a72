#pragma once
// The first-recording tutorial overlay: shown once per installation (remembered in the
// key/value store under "TUTOR_" and the panel's type name), closed by a tap on the panel.
// The launchpad shows it at the first press of the record button and starts the
// recording once it has been tapped away.

#include "core/Task.h"
#include "scene/Component.h"
#include "scene/Ref.h"
#include "scene/SceneObject.h"
#include "ui/Image.h"

namespace screens {

class TutorialController : public scene::Component {
  public:
    static constexpr const char* PP_PREFIX = "TUTOR_";

    static TutorialController* Instance();

    scene::Ref<scene::SceneObject> FirstRecordTutorPanel;

    // Starts the tutorial flow and returns at once.
    void ShowFirstRecordTutorIfNeeded();
    // A tap on the tutorial panel.
    void Clicked();

    // The store key of the tutorial.
    std::string TutorKey() const;
    bool IsShowing() const { return _showing; }
    // Whether the last showing was closed by a tap on the panel (not by the back key).
    bool WasClicked() const { return _clicked; }

  protected:
    void Awake() override;

  private:
    core::Task<void> ShowFirstRecordTutor();

    scene::Ref<ui::Image> _overlay;
    bool _clicked = false;
    bool _showing = false;
};

}  // namespace screens
