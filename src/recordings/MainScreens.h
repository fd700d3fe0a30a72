#pragma once
// Reaches the main scene's screen switcher from the recordings screens. The main scene
// controller lives in the screens layer, which this layer may not include; it is found
// by its registered type name in the caller's scene and asked through its registered
// "ShowScreen" method, the same call the scene's buttons make.

#include <string>

namespace scene {
class SceneObject;
}

namespace recordings {

class MainScreens {
  public:
    static constexpr const char* kControllerType = "MainSceneController";

    // Shows the screen registered under that component type name ("LaunchpadController",
    // "RecordsListController") in the scene of `from`. False, with an error logged, when
    // the scene has no main scene controller.
    static bool Show(const scene::SceneObject& from, const std::string& screenTypeName);
};

}  // namespace recordings
