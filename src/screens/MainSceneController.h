#pragma once
// The controller of MainScene: registers its four screens (launchpad, preset catalogue,
// records list, preferences), shows exactly one of them on request, and ticks the sound engine once
// per frame whichever screen is shown. A tap on a house advert for a kit (ShowCatalogueSignal)
// shows the preset catalogue.

#include <string>
#include <typeindex>
#include <utility>
#include <vector>

#include "framework/IReceive.h"
#include "framework/SignalReceiver.h"
#include "scene/Ref.h"
#include "services/ShowCatalogueSignal.h"

namespace screens {

class LaunchpadController;

class MainSceneController : public framework::SignalReceiver,
                            public framework::Receives<services::ShowCatalogueSignal> {
  public:
    // The controller of the current main scene; replaced when a new main scene wakes.
    static MainSceneController* Instance();

    // Settings of the scene object (fields "LaunchpadController", "PresetListController",
    // "RecordsListController", "PreferencesController").
    scene::Ref<LaunchpadController> launchpadController;
    scene::Ref<scene::Component> presetListController;
    scene::Ref<scene::Component> recordsListController;
    scene::Ref<scene::Component> preferencesController;

    LaunchpadController* GetLaunchpadController() const { return launchpadController.Get(); }

    // Hides every registered screen whose object is active, then shows the one registered
    // under exactly this type (so asking for the shown screen re-runs its activation).
    void ShowScreen(std::type_index screenControllerType);
    template <class T>
    void ShowScreen() {
        ShowScreen(std::type_index(typeid(T)));
    }
    // By registered component type name, for authored listeners ("LaunchpadController").
    void ShowScreenNamed(const std::string& typeName);

    void HandleSignal(const services::ShowCatalogueSignal& signal) override;

    // The registered screens in registration order.
    const std::vector<std::pair<std::type_index, scene::Ref<scene::Component>>>& ScreenControllers()
        const {
        return _screenControllers;
    }

  protected:
    void Awake() override;
    void Start() override;
    void Update() override;

  private:
    void AddScreen(scene::Component* screen, const char* field);
    void PrepareMainSceneServices();

    std::vector<std::pair<std::type_index, scene::Ref<scene::Component>>> _screenControllers;
};

}  // namespace screens
