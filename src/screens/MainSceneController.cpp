/*
 * Registers the scene's screens by runtime type, then answers every request to show one with a
 * lookup in that list, whether the request comes as a type, as a registered type name or as an
 * advert signal. Awake fills the list and publishes the instance, Start sets up adverts and the
 * recordings player, and Update passes the frame on to the launchpad. Awake has to run before a
 * request can succeed: with an empty list ShowScreen only logs an error.
 */
#include "screens/MainSceneController.h"

#include <stdexcept>

#include "core/Async.h"
#include "core/Log.h"
#include "framework/ToolBox.h"
#include "recordings/AudioPlayerService.h"
#include "scene/ComponentRegistry.h"
#include "scene/SceneObject.h"
#include "screens/LaunchpadController.h"
#include "screens/PresetListController.h"
#include "services/AdMobService.h"
#include "settings/Intent.h"
#include "settings/PresetMeta.h"

namespace screens {

namespace {
scene::Ref<MainSceneController> g_instance;
}

MainSceneController* MainSceneController::Instance() {
    return g_instance.Get();
}

void MainSceneController::AddScreen(scene::Component* screen, const char* field) {
    if (!screen)
        throw std::runtime_error(std::string("MainSceneController: ") + field + " is not set");
    // The key is the object's most derived class, so a screen is found under that exact type and
    // not under a base class.
    std::type_index type(typeid(*screen));
    for (const auto& [registered, controller] : _screenControllers)
        if (registered == type)
            throw std::invalid_argument("MainSceneController: a screen of type " +
                                        screen->TypeName() + " is registered already");
    _screenControllers.emplace_back(type, scene::Ref<scene::Component>(screen));
}

void MainSceneController::Awake() {
    // Without this, a second Awake on the same object would meet its own entries and fail the
    // duplicate check.
    _screenControllers.clear();
    AddScreen(launchpadController.Get(), "LaunchpadController");
    AddScreen(presetListController.Get(), "PresetListController");
    AddScreen(recordsListController.Get(), "RecordsListController");
    AddScreen(preferencesController.Get(), "PreferencesController");
    // Published last: if a screen is missing or repeated, AddScreen throws first and the previous
    // instance stays in place.
    g_instance = this;
}

void MainSceneController::Start() {
    PrepareMainSceneServices();
}

void MainSceneController::PrepareMainSceneServices() {
    // The banner, and an interstitial ready for the first request; neither is awaited.
    services::AdMobService& ads = services::AdMobService::Instance();
    // The kit label goes in before the two loads below, so the adverts are requested with the kit
    // already known.
    if (auto intent = framework::ToolBox::Get<settings::Intent>()) {
        try {
            if (auto meta =
                    intent->GetExtraAs<settings::PresetMetaPtr>(settings::Intent::EXTRA_META))
                ads.SetCurrentKit(meta->Label);
        } catch (const std::exception&) {
            // No preset in the intent: the launchpad reports that; adverts stay unfiltered.
        }
    }
    ads.LoadBanner();
    ads.LoadInterstitial();
    // The shared player of recordings plays through an audio source on this object.
    core::Spawn(recordings::AudioPlayerService::Instance().Initialize(*this));
}

// An unset launchpad counts as not recording, so the catalogue opens.
void MainSceneController::HandleSignal(const services::ShowCatalogueSignal& signal) {
    // Like the launchpad's own catalogue button, refused while a recording runs.
    if (LaunchpadController* launchpad = launchpadController.Get();
        launchpad && launchpad->IsRecording()) {
        core::Log::Info("advert tapped while recording: the catalogue stays closed");
        return;
    }
    core::Log::Info("advert tapped: showing the catalogue for " + signal.presetLabel);
    ShowScreen<PresetListController>();
}

void MainSceneController::Update() {
    if (auto* launchpad = launchpadController.Get())
        launchpad->MainSceneUpdate();
}

void MainSceneController::ShowScreen(std::type_index screenControllerType) {
    // The screen is looked up before any is hidden, so an unknown type or an empty reference
    // leaves the current screen showing.
    scene::Component* requested = nullptr;
    for (const auto& [type, controller] : _screenControllers)
        if (type == screenControllerType)
            requested = controller.Get();
    if (!requested) {
        core::Log::Error("screenController not added properly");
        return;
    }
    for (const auto& [type, controller] : _screenControllers)
        if (scene::Component* screen = controller.Get(); screen && screen->Object()->ActiveSelf())
            screen->Object()->SetActive(false);
    requested->Object()->SetActive(true);
}

void MainSceneController::ShowScreenNamed(const std::string& typeName) {
    // The registry knows more component types than the screens; a registered name that is no
    // screen passes here and is refused by ShowScreen with the same message.
    const scene::TypeInfo* info = scene::ComponentRegistry::Instance().Find(typeName);
    if (!info) {
        core::Log::Error("screenController not added properly");
        return;
    }
    ShowScreen(info->type);
}

}  // namespace screens
