#pragma once
// The controller of the start-up scene: brings up the app-wide services in their order
// (consent, which may ask the user first; analytics; adverts with the personalisation the
// user allowed), connects the content loader to the remote storage and opens the preset
// loading scene. The scene has no other screen than the consent start dialog.

#include <string>
#include <vector>

#include "core/Task.h"
#include "scene/Component.h"
#include "scene/Ref.h"
#include "services/GDPRStartDialogController.h"

namespace screens {

class InitSceneController : public scene::Component {
  public:
    scene::Ref<services::GDPRStartDialogController> gdprStartDialogController;

    // The steps reached so far, in order, for tests and diagnostics.
    const std::vector<std::string>& StepsReached() const { return _steps; }

  protected:
    void Start() override;

  private:
    core::Task<void> StartUp();
    void Reached(std::string step) { _steps.push_back(std::move(step)); }

    std::vector<std::string> _steps;
};

}  // namespace screens
