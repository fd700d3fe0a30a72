#include "screens/PresetLoadingSceneController.h"

#include <algorithm>

#include "content/Addressables.h"
#include "core/Async.h"
#include "core/Log.h"
#include "framework/ToolBox.h"
#include "os/KeyValueStore.h"
#include "scene/SceneManager.h"
#include "services/AnalyticsHelper.h"
#include "settings/CommonTools.h"
#include "settings/GlobalSettings.h"
#include "settings/Intent.h"

namespace screens {

using services::AnalyticsHelper;

void PresetLoadingSceneController::Awake() {
    const settings::GlobalSettings& settings = settings::GlobalSettings::Instance();
    if (settings.isDebug && !framework::ToolBox::Contains(typeid(settings::Intent)))
        settings::CommonTools::SetIntent(settings.DebugPresetMeta()->Label);
    if (MessageText)
        MessageText->SetText(MessageLoading);
}

void PresetLoadingSceneController::Start() {
    core::Spawn(StartLoading());
}

std::string PresetLoadingSceneController::LastLoadedOrDefaultLabel() {
    auto& store = os::KeyValueStore::Instance();
    if (store.HasKey(PP_PREFIX_LAST_LOADED))
        return store.GetString(PP_PREFIX_LAST_LOADED);
    return settings::GlobalSettings::Instance().DefaultPreset()->Label;
}

core::Task<void> PresetLoadingSceneController::StartLoading() {
    AnalyticsHelper::SCREEN_LOADING();
    _isLoading = false;
    _retryCount = 0;
    if (ProgressSlider)
        ProgressSlider->SetValue(0);
    scene::Ref<PresetLoadingSceneController> self(this);
    auto initializing = content::Addressables::Default().Initialize();
    try {
        co_await initializing;
    } catch (const std::exception&) {
        // The loader has logged why. Its catalogue is read again with every load, so the
        // load below fails the same way and takes the failure path (message, pause,
        // fallback), and a later attempt succeeds once the catalogue can be read.
    }
    if (!self)
        co_return;
    std::string label;
    if (auto intent = framework::ToolBox::Get<settings::Intent>()) {
        label = intent->GetExtraAs<settings::PresetMetaPtr>(settings::Intent::EXTRA_META)->Label;
    } else {
        label = LastLoadedOrDefaultLabel();
    }
    LoadPresetAsync(label);
}

void PresetLoadingSceneController::LoadPresetAsync(const std::string& label) {
    AnalyticsHelper::LAUNCHPAD_LOADING_PRESET_STARTED(label);
    settings::CommonTools::SetIntent(label);
    ShowPresetName();
    _loadingSim = 0;
    _receivedSeen = 0;
    _isLoading = true;
    loadingTask = content::Addressables::Default().LoadLabel(label);
    AnalyticsHelper::PRESET_MANAGER_DOWNLOAD_PRESET_STARTED(label);
    core::Spawn(OnLoadCompleted(loadingTask, label));
}

core::Task<void> PresetLoadingSceneController::OnLoadCompleted(
    std::shared_ptr<content::LabelLoadOperation> operation, std::string label) {
    scene::Ref<PresetLoadingSceneController> self(this);
    auto completion = operation->Completion();
    content::OperationStatus status = co_await completion;
    if (!self)
        co_return;
    _isLoading = false;
    if (status == content::OperationStatus::Succeeded) {
        try {
            os::KeyValueStore::Instance().SetString(PP_PREFIX_LAST_LOADED, label);
        } catch (const std::exception& e) {
            // The preset is loaded: play it. Only the next start's choice is affected.
            core::Log::Errorf("cannot remember the loaded preset \"{}\": {}", label, e.what());
        }
        AnalyticsHelper::PRESET_MANAGER_DOWNLOAD_PRESET_FINISHED(label);
        AnalyticsHelper::LAUNCHPAD_LOADING_PRESET_FINISHED(label);
        if (ProgressSlider)
            ProgressSlider->SetValue(1);
        auto opening = scene::SceneManager::Instance().OpenSceneAsync("MainScene");
        co_await opening;
        co_return;
    }
    core::Log::Error(std::string("asset not loaded: ") + content::OperationStatusName(status));
    core::Log::Error("loading last loaded");
    if (MessageText)
        MessageText->SetText(MessageLoadingLastLoaded);
    AnalyticsHelper::PRESET_MANAGER_DOWNLOAD_PRESET_FINISHED_ERR(label);
    co_await core::Delay(1000);
    if (!self)
        co_return;
    _retryCount += 1;
    if (RetryCount >= _retryCount) {
        LoadPresetAsync(LastLoadedOrDefaultLabel());
        co_return;
    }
    if (MessageText)
        MessageText->SetText(MessageLoadingDefaultPreset);
    co_await core::Delay(1500);
    if (!self)
        co_return;
    LoadPresetAsync(settings::GlobalSettings::Instance().DefaultPreset()->Label);
}

void PresetLoadingSceneController::ShowPresetName() {
    ui::Text* text = PresetNameText.Get();
    if (!text || !framework::ToolBox::Contains(typeid(settings::Intent)))
        return;
    auto intent = framework::ToolBox::Get<settings::Intent>();
    if (intent->args.count(settings::Intent::EXTRA_META))
        text->SetText(
            intent->GetExtraAs<settings::PresetMetaPtr>(settings::Intent::EXTRA_META)->PresetName);
}

void PresetLoadingSceneController::Update() {
    if (!_isLoading || !loadingTask)
        return;
    // The simulated share only smooths a bar that is fed: it grows on frames in which bytes
    // arrived and never runs more than kMaxSimLead ahead of them, so a silent server
    // leaves the bar where the data put it.
    const uint64_t received = loadingTask->ReceivedBytes();
    const bool fed = received > _receivedSeen;
    _receivedSeen = std::max(_receivedSeen, received);
    if (std::uniform_int_distribution<int>(0, 9)(_random) == 0 && fed)
        _loadingSim = std::min(_loadingSim + 0.007f, kMaxSimLead);
    // Full only once the load succeeded (the completion handler sets 1).
    const float value = std::min(loadingTask->PercentComplete() + _loadingSim, kBeforeDone);
    if (ProgressSlider)
        ProgressSlider->SetValue(value);
}

}  // namespace screens
