/*
 * Runs the app's start-up as one coroutine: consent, then adverts, then the analytics result,
 * remote content and finally the preset loading scene. Start spawns it, and Reached is called as
 * each stage is passed.
 */
#include "screens/InitSceneController.h"

#include <stdexcept>

#include "content/Addressables.h"
#include "content/RemoteStorage.h"
#include "core/Async.h"
#include "core/Log.h"
#include "framework/ServiceInitResult.h"
#include "gfx/SdlSession.h"
#include "scene/SceneManager.h"
#include "services/AdMobService.h"
#include "services/AnalyticsHelper.h"
#include "services/FirebaseService.h"
#include "services/GDPRService.h"
#include "settings/GlobalSettings.h"

namespace screens {

using framework::ServiceInitResult;

void InitSceneController::Start() {
    core::Spawn(StartUp());
}

core::Task<void> InitSceneController::StartUp() {
    // The component may be destroyed while the coroutine is suspended. The reference is tested
    // after each await that more steps follow, before members are used again.
    scene::Ref<InitSceneController> self(this);
    services::AnalyticsHelper::SCREEN_INIT();
    services::AdMobService::Instance().SetStartSession();
    gfx::SdlSession::KeepDisplayAwake();
    Reached("session");

    if (!gdprStartDialogController)
        throw std::runtime_error("InitSceneController: gdprStartDialogController is not set");
    auto consent = services::GDPRService::Instance().Initialize(
        *gdprStartDialogController, settings::GlobalSettings::Instance().GetGDPRConfig());
    // Called before consent is awaited; its result is collected only after the adverts step.
    auto analytics = services::FirebaseService::Instance().Initialize();
    Reached("consent started");
    co_await consent;
    if (!self)
        co_return;
    Reached("consent done");

    // Read only after the consent await, because the answer decides how adverts are initialized.
    const bool personalized = services::GDPRService::Instance().GdprModel().Advertising;
    auto adverts = services::AdMobService::Instance().Initialize(personalized);
    co_await adverts;
    if (!self)
        co_return;
    Reached("adverts done");

    ServiceInitResult analyticsResult = co_await analytics;
    if (!self)
        co_return;
    Reached("analytics done");

    // From here on preset content that lives in the remote storage is fetched (and
    // cached) from there.
    content::Addressables& loader = content::Addressables::Default();
    // Connected before the next scene is opened, so loading that scene can already draw on remote
    // content.
    content::RemoteStorage(loader.Config()).Connect(loader);
    Reached("remote storage");

    core::Log::Info(std::string("firebase status (init scene): ") +
                    std::string(framework::ToString(analyticsResult)));
    Reached("loading scene");
    auto opening = scene::SceneManager::Instance().OpenSceneAsync("PresetLoadingScene");
    co_await opening;
}

}  // namespace screens
