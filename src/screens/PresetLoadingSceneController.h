#pragma once
// The controller of PresetLoadingScene: makes sure every asset of the chosen preset is
// available (downloading remote ones), shows the progress, falls back to the last loaded
// and then the default preset when loading fails, remembers the preset that loaded, and
// opens MainScene.

#include <cstdint>
#include <memory>
#include <random>
#include <string>

#include "content/LabelLoadOperation.h"
#include "core/Task.h"
#include "scene/Component.h"
#include "scene/Ref.h"
#include "ui/Slider.h"
#include "ui/Text.h"

namespace screens {

class PresetLoadingSceneController : public scene::Component {
  public:
    static constexpr const char* PP_PREFIX_LAST_LOADED = "last_loaded_preset_label";
    // How far the simulated progress may run ahead of the bytes received.
    static constexpr float kMaxSimLead = 0.05f;
    static constexpr float kBeforeDone = 0.99f;

    scene::Ref<ui::Slider> ProgressSlider;
    scene::Ref<ui::Text> MessageText;
    std::string MessageLoading;
    std::string MessageLoadingLastLoaded;
    std::string MessageLoadingDefaultPreset;
    int32_t RetryCount = 0;
    // Optional: shows the name of the preset being loaded.
    scene::Ref<ui::Text> PresetNameText;

    // Run-time state, readable for tests and diagnostics.
    bool IsLoading() const { return _isLoading; }
    float LoadingSim() const { return _loadingSim; }
    int32_t Retries() const { return _retryCount; }
    const std::shared_ptr<content::LabelLoadOperation>& LoadingTask() const { return loadingTask; }

  protected:
    void Awake() override;
    void Start() override;
    void Update() override;

  private:
    core::Task<void> StartLoading();
    void LoadPresetAsync(const std::string& label);
    core::Task<void> OnLoadCompleted(std::shared_ptr<content::LabelLoadOperation> operation,
                                     std::string label);
    static std::string LastLoadedOrDefaultLabel();
    void ShowPresetName();

    bool _isLoading = false;
    float _loadingSim = 0;
    uint64_t _receivedSeen = 0;  // the load's bytes at the last frame
    int32_t _retryCount = 0;
    std::shared_ptr<content::LabelLoadOperation> loadingTask;
    std::minstd_rand _random{20261223u};
};

}  // namespace screens
