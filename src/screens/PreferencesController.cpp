#include "screens/PreferencesController.h"

#include <fmt/format.h>

#include <algorithm>
#include <exception>

#include "core/Log.h"
#include "engine/SoundEngineController.h"
#include "os/KeyValueStore.h"
#include "scene/SceneObject.h"
#include "screens/AudioOutputControl.h"
#include "screens/LaunchpadController.h"
#include "screens/MainSceneController.h"
#include "screens/TimingPreferences.h"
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
    _timing = LoadTimingOptions();
    // The playing kit's options are the ones in force (a store that could not be written
    // leaves them ahead of what it holds).
    if (MainSceneController* main = MainSceneController::Instance())
        if (LaunchpadController* pad = main->GetLaunchpadController())
            if (engine::SoundEngineController* engine = pad->GetSoundEngineController())
                _timing = engine->GetTimingOptions();
    if (ui::Slider* slider = MetronomeVolumeSlider.Get())
        _volumeToken = slider->OnValueChanged.Subscribe([this](float v) {
            engine::TimingOptions next = _timing;
            next.metronomeVolume = std::clamp(v, 0.0f, 1.0f);
            ApplyTiming(next);
        });
    Paint();
    PaintTiming();
}

void PreferencesController::OnDisable() {
    if (ui::Slider* slider = MetronomeVolumeSlider.Get())
        slider->OnValueChanged.Unsubscribe(_volumeToken);
    _volumeToken = 0;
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

void PreferencesController::ChooseQuantum(int index) {
    if (index < 0 || index > static_cast<int>(engine::LaunchQuantum::FourBars))
        return;
    engine::TimingOptions next = _timing;
    next.quantum = static_cast<engine::LaunchQuantum>(index);
    ApplyTiming(next);
}

void PreferencesController::StepTempo(int direction) {
    if (direction == 0)
        return;
    engine::TimingOptions next = _timing;
    next.tempoPercent = std::clamp(
        _timing.tempoPercent + (direction > 0 ? 1 : -1) * kTempoStepPercent,
        engine::TimingOptions::kMinTempoPercent, engine::TimingOptions::kMaxTempoPercent);
    if (next.tempoPercent == _timing.tempoPercent) {
        if (ui::Text* status = TimingStatus.Get())
            status->SetText(fmt::format("The tempo goes from {} % to {} % of the kit's",
                                        engine::TimingOptions::kMinTempoPercent,
                                        engine::TimingOptions::kMaxTempoPercent));
        return;
    }
    ApplyTiming(next);
}

void PreferencesController::ReadTimingToggles() {
    engine::TimingOptions next = _timing;
    if (ui::Toggle* t = MetronomeToggle.Get())
        next.metronome = t->IsOn();
    if (ui::Toggle* t = MetronomeRecordedToggle.Get())
        next.metronomeRecorded = t->IsOn();
    if (ui::Toggle* t = CountInToggle.Get())
        next.countIn = t->IsOn();
    if (ui::Toggle* t = BarLockedToggle.Get())
        next.barLockedRecording = t->IsOn();
    if (next != _timing)
        ApplyTiming(next);
}

void PreferencesController::ApplyTiming(const engine::TimingOptions& options) {
    _timing = options;
    if (MainSceneController* main = MainSceneController::Instance())
        if (LaunchpadController* pad = main->GetLaunchpadController())
            if (engine::SoundEngineController* engine = pad->GetSoundEngineController())
                engine->SetTimingOptions(options);
    core::Log::Infof(
        "preferences: loops start {}, tempo {} %, metronome {}, count-in {}, "
        "bar-locked takes {}",
        engine::ToString(options.quantum), options.tempoPercent, options.metronome ? "on" : "off",
        options.countIn ? "on" : "off", options.barLockedRecording ? "on" : "off");
    StoreTimingOptions(options);
    if (ui::Text* status = TimingStatus.Get())
        status->SetText("");
    PaintTiming();
}

void PreferencesController::PaintTiming() {
    const int selected = static_cast<int>(_timing.quantum);
    for (size_t i = 0; i < QuantumChoices.size(); ++i) {
        ui::Button* button = QuantumChoices[i].Get();
        if (!button)
            continue;
        scene::SceneObject* segment = button->Object();
        const bool on = static_cast<int>(i) == selected;
        if (ui::Image* image = segment->GetComponent<ui::Image>())
            image->SetColor(ui::ToGfx(on ? selectedColor : normalColor));
        if (scene::SceneObject* label = segment->FindChild("Label"))
            if (ui::Text* t = label->GetComponent<ui::Text>())
                t->SetColor(ui::ToGfx(on ? selectedTextColor : normalTextColor));
    }
    if (ui::Text* tempo = TempoText.Get()) {
        int kitBpm = 0;
        if (MainSceneController* main = MainSceneController::Instance())
            if (LaunchpadController* pad = main->GetLaunchpadController())
                if (engine::SoundEngineController* engine = pad->GetSoundEngineController())
                    kitBpm = engine->Bpm();
        tempo->SetText(kitBpm > 0 ? fmt::format("{} %  \u00b7  {:.1f} bpm", _timing.tempoPercent,
                                                kitBpm * _timing.tempoPercent / 100.0)
                                  : fmt::format("{} % of the kit's tempo", _timing.tempoPercent));
    }
    if (ui::Toggle* t = MetronomeToggle.Get())
        t->SetIsOnWithoutNotify(_timing.metronome);
    if (ui::Toggle* t = MetronomeRecordedToggle.Get())
        t->SetIsOnWithoutNotify(_timing.metronomeRecorded);
    if (ui::Toggle* t = CountInToggle.Get())
        t->SetIsOnWithoutNotify(_timing.countIn);
    if (ui::Toggle* t = BarLockedToggle.Get())
        t->SetIsOnWithoutNotify(_timing.barLockedRecording);
    if (ui::Slider* slider = MetronomeVolumeSlider.Get())
        slider->SetValueWithoutNotify(_timing.metronomeVolume);
}

void PreferencesController::OnXBtnClick() {
    if (MainSceneController* main = MainSceneController::Instance())
        main->ShowScreen<LaunchpadController>();
}

}  // namespace screens
