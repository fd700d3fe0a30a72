#include "screens/PresetListController.h"

#include "core/Async.h"
#include "recordings/AudioPlayerService.h"
#include "scene/SceneManager.h"
#include "screens/KitImportController.h"
#include "screens/LaunchpadController.h"
#include "screens/MainSceneController.h"
#include "services/AnalyticsHelper.h"
#include "settings/CommonTools.h"

namespace screens {

void PresetListController::OnEnable() {
    services::AnalyticsHelper::SCREEN_PRESET_MANAGER();
    if (KitImportController* dialog = kitImportController.Get())
        dialog->CheckForChangedKits();
}

void PresetListController::OnXBtnClick() {
    recordings::AudioPlayerService::Instance().Stop();
    if (MainSceneController* main = MainSceneController::Instance())
        main->ShowScreen<LaunchpadController>();
}

void PresetListController::OnDeleteKit(settings::PresetMetaPtr presetMeta) {
    if (KitImportController* dialog = kitImportController.Get())
        dialog->AskToDelete(std::move(presetMeta));
}

void PresetListController::OnPresetLoad(settings::PresetMetaPtr presetMeta) {
    settings::CommonTools::SetIntent(std::move(presetMeta));
    // The main scene, this screen included, goes with the scene change; the tap that
    // chose the preset is still running, so the change waits for the next drain.
    core::Spawn(scene::SceneManager::Instance().OpenSceneAsync("PresetLoadingScene"));
}

}  // namespace screens
