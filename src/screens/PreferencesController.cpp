#include "screens/PreferencesController.h"

#include <fmt/format.h>

#include <exception>

#include "core/Log.h"
#include "os/KeyValueStore.h"
#include "scene/SceneObject.h"
#include "screens/AudioOutputControl.h"
#include "screens/LaunchpadController.h"
#include "screens/MainSceneController.h"
#include "ui/ColorConvert.h"
#include "ui/Image.h"

namespace screens {

namespace {

std::string LatencyMs(int frames, int sampleRate) {
    return sampleRate > 0 ? fmt::format("{:.1f} ms", 1000.0 * frames / sampleRate) : "";
}

void SetTextOf(scene::SceneObject* parent, const char* child, const std::string& s,
               const gfx::Color& color) {
    scene::SceneObject* o = parent ? parent->FindChild(child) : nullptr;
    if (ui::Text* t = o ? o->GetComponent<ui::Text>() : nullptr) {
        t->SetText(s);
        t->SetColor(color);
    }
}

}  // namespace

bool PreferencesController::CanChoose() const {
    const AudioOutputControl* output = AudioOutputControl::Installed();
    return output && output->fixedBufferFrames == 0 && output->setBufferFrames;
}

void PreferencesController::OnEnable() {
    Paint();
}

void PreferencesController::Update() {
    const AudioOutputControl* output = AudioOutputControl::Installed();
    if (!output)
        return;
    // The default size may step up on its own while the output runs dry.
    if (output->bufferFrames && output->bufferFrames() != _paintedFrames)
        Paint();
    if (output->underruns) {
        const uint64_t underruns = output->underruns();
        if (underruns != _shownUnderruns)
            ShowUnderruns(underruns);
    }
}

void PreferencesController::ShowUnderruns(uint64_t underruns) {
    _shownUnderruns = underruns;
    if (ui::Text* text = UnderrunsText.Get())
        text->SetText(fmt::format("Underruns since start: {}", underruns));
}

void PreferencesController::Paint() {
    const AudioOutputControl* output = AudioOutputControl::Installed();
    const int current = output && output->bufferFrames ? output->bufferFrames() : 0;
    const int rate = output && output->sampleRate ? output->sampleRate() : 0;
    const bool enabled = CanChoose();
    _paintedFrames = current;
    for (size_t i = 0; i < BufferChoices.size(); ++i) {
        ui::Button* button = BufferChoices[i].Get();
        if (!button)
            continue;
        scene::SceneObject* segment = button->Object();
        const bool offered = output && i < output->bufferSizes.size();
        segment->SetActive(offered);
        if (!offered)
            continue;
        const int frames = output->bufferSizes[i];
        const bool selected = frames == current;
        button->SetInteractable(enabled);
        if (ui::Image* image = segment->GetComponent<ui::Image>())
            image->SetColor(ui::ToGfx(!selected ? normalColor
                                      : enabled ? selectedColor
                                                : disabledSelectedColor));
        const gfx::Color textColor = ui::ToGfx(selected  ? selectedTextColor
                                               : enabled ? normalTextColor
                                                         : disabledTextColor);
        SetTextOf(segment, "Frames", std::to_string(frames), textColor);
        SetTextOf(segment, "Latency", LatencyMs(frames, rate), textColor);
    }
    if (ui::Text* summary = BufferSummary.Get())
        summary->SetText(current > 0 ? fmt::format("{} frames: {} of output latency", current,
                                                   LatencyMs(current, rate))
                                     : std::string("No audio output in this run"));
    if (ui::Text* note = FixedNote.Get()) {
        const int fixed = output ? output->fixedBufferFrames : 0;
        note->Object()->SetActive(fixed != 0);
        if (fixed != 0)
            note->SetText(fmt::format("Fixed at {} frames by --buffer for this run", fixed));
    }
    ShowUnderruns(output && output->underruns ? output->underruns() : 0);
}

void PreferencesController::ChooseBufferSize(int index) {
    const AudioOutputControl* output = AudioOutputControl::Installed();
    if (!CanChoose() || index < 0 || index >= static_cast<int>(output->bufferSizes.size()))
        return;
    const int frames = output->bufferSizes[static_cast<size_t>(index)];
    if (!output->setBufferFrames(frames)) {
        core::Log::Warningf("preferences: the output refused a buffer of {} frames", frames);
        Paint();
        return;
    }
    core::Log::Infof("preferences: audio buffer {} frames", frames);
    try {
        os::KeyValueStore::Instance().SetInt(kBufferFramesKey, frames);
    } catch (const std::exception& e) {
        // The choice holds for this run all the same.
        core::Log::Errorf("cannot store {}: {}", kBufferFramesKey, e.what());
    }
    Paint();
}

void PreferencesController::OnXBtnClick() {
    if (MainSceneController* main = MainSceneController::Instance())
        main->ShowScreen<LaunchpadController>();
}

}  // namespace screens
