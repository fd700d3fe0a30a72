/*
 * Connects the widgets of the preferences screen to the audio output, the sound engine, the MIDI
 * hooks and the key/value store. Enabling loads the options and paints the sections; from then on
 * Update polls for what can change without the user. A timing change is made on a copy of _timing
 * and goes through ApplyTiming, which hands it to the engine, stores it and repaints. Painting
 * sets switches and the slider without notifying, so it does not come back as a user's change.
 * Widgets, output and engine may be absent and are checked before use.
 */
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
#include "screens/MidiMap.h"
#include "screens/MidiPreferences.h"
#include "screens/PreferencesStatus.h"
#include "screens/RecordingPreferences.h"
#include "screens/TimingPreferences.h"
#include "ui/ColorConvert.h"
#include "ui/Image.h"

namespace screens {

namespace {

// The playing time of one buffer: 512 frames at 48000 Hz give "10.7 ms". The factor 1000.0 makes
// the division a floating-point one, and an unknown rate (0) gives an empty text instead of a
// division by zero.
std::string LatencyMs(int frames, int sampleRate) {
    return sampleRate > 0 ? fmt::format("{:.1f} ms", 1000.0 * frames / sampleRate) : "";
}

// Does nothing when the parent, the child or its Text is missing, so a segment can do without
// either label.
void SetTextOf(scene::SceneObject* parent, const char* child, const std::string& s,
               const gfx::Color& color) {
    scene::SceneObject* o = parent ? parent->FindChild(child) : nullptr;
    if (ui::Text* t = o ? o->GetComponent<ui::Text>() : nullptr) {
        t->SetText(s);
        t->SetColor(color);
    }
}

}  // namespace

// The setBufferFrames callback must be set too. A true result therefore tells the caller that
// Installed() is not null and that the callback can be called.
bool PreferencesController::CanChoose() const {
    const AudioOutputControl* output = AudioOutputControl::Installed();
    return output && output->fixedBufferFrames == 0 && output->setBufferFrames;
}

// Looks the engine up anew on each call and gives null as soon as one link of the chain is
// missing; callers use the pointer at once and do not keep it.
engine::SoundEngineController* PreferencesController::Engine() {
    if (MainSceneController* main = MainSceneController::Instance())
        if (LaunchpadController* pad = main->GetLaunchpadController())
            return pad->GetSoundEngineController();
    return nullptr;
}

void PreferencesController::OnEnable() {
    // The stored options count only when there is no engine to ask.
    _timing = LoadTimingOptions();
    // The playing kit's options are the ones in force (a store that could not be written
    // leaves them ahead of what it holds).
    if (engine::SoundEngineController* engine = Engine())
        _timing = engine->GetTimingOptions();
    if (ui::Toggle* t = RecordStemsToggle.Get())
        t->SetIsOnWithoutNotify(LoadRecordStems());
    // The switch shows the clock as it runs (what is stored, unless this run's command line
    // said otherwise); opening the screen changes nothing.
    const std::optional<bool> running = ReadMidiClockOut ? ReadMidiClockOut() : std::nullopt;
    // ReadMidiClockToggle compares the switch with _clockOut, so the two have to start out equal;
    // otherwise the next listener call would pass for a flip.
    _clockOut = running.value_or(LoadMidiOptions().clockOut);
    if (ui::Toggle* t = MidiClockOutToggle.Get())
        t->SetIsOnWithoutNotify(_clockOut);
    if (ui::Text* notice = MidiNotice.Get())
        notice->SetText("");
    // Both status methods skip a text equal to the last one shown. Neither text is ever empty, so
    // clearing the copies makes the calls below write the widgets again.
    _linkShown.clear();
    _midiShown.clear();
    // The handler captures this, so the subscription must end in OnDisable. It copies _timing when
    // the slider moves, not when it subscribes, and so keeps the other options changed in the
    // meantime.
    if (ui::Slider* slider = MetronomeVolumeSlider.Get())
        _volumeToken = slider->OnValueChanged.Subscribe([this](float v) {
            engine::TimingOptions next = _timing;
            next.metronomeVolume = std::clamp(v, 0.0f, 1.0f);
            ApplyTiming(next);
        });
    Paint();
    PaintTiming();
    ShowLinkStatus();
    ShowMidiStatus();
}

// Without this the handler would still run for a disabled screen, and the next OnEnable would add
// a second one.
void PreferencesController::OnDisable() {
    if (ui::Slider* slider = MetronomeVolumeSlider.Get())
        slider->OnValueChanged.Unsubscribe(_volumeToken);
    _volumeToken = 0;
}

// The tempo, Link and MIDI lines come first because they need no audio output; the early return
// skips only the buffer section.
void PreferencesController::Update() {
    ShowTempoStatus();
    ShowLinkStatus();
    ShowMidiStatus();
    const AudioOutputControl* output = AudioOutputControl::Installed();
    if (!output)
        return;
    // The default size may step up on its own while the output runs dry.
    if (output->bufferFrames && output->bufferFrames() != _paintedFrames)
        Paint();
    // Paint may just have shown the newest count; then the numbers agree and nothing is written
    // twice.
    if (output->underruns) {
        const uint64_t underruns = output->underruns();
        if (underruns != _shownUnderruns)
            ShowUnderruns(underruns);
    }
}

// The count is remembered even without a text widget, so Update does not come back with the same
// number every frame.
void PreferencesController::ShowUnderruns(uint64_t underruns) {
    _shownUnderruns = underruns;
    if (ui::Text* text = UnderrunsText.Get())
        text->SetText(fmt::format("Underruns since start: {}", underruns));
}

// Redraws the whole buffer section from what the output reports now, not from what was last
// chosen. Without an output the size and rate count as 0 and every segment is hidden.
void PreferencesController::Paint() {
    const AudioOutputControl* output = AudioOutputControl::Installed();
    const int current = output && output->bufferFrames ? output->bufferFrames() : 0;
    const int rate = output && output->sampleRate ? output->sampleRate() : 0;
    const bool enabled = CanChoose();
    // Update repaints as soon as the output's size differs from this one.
    _paintedFrames = current;
    for (size_t i = 0; i < BufferChoices.size(); ++i) {
        ui::Button* button = BufferChoices[i].Get();
        if (!button)
            continue;
        scene::SceneObject* segment = button->Object();
        // Segments beyond the offered sizes are hidden: with five segments and three sizes,
        // segments 3 and 4 go.
        const bool offered = output && i < output->bufferSizes.size();
        segment->SetActive(offered);
        if (!offered)
            continue;
        const int frames = output->bufferSizes[i];
        // When the output runs at a size that is not on offer, no segment is selected and only the
        // summary names it.
        const bool selected = frames == current;
        button->SetInteractable(enabled);
        // An unselected segment keeps normalColor even while the choice is disabled; there only
        // its text turns grey.
        if (ui::Image* image = segment->GetComponent<ui::Image>())
            image->SetColor(ui::ToGfx(!selected ? normalColor
                                      : enabled ? selectedColor
                                                : disabledSelectedColor));
        // Selection is tested before enabled here, so the selected segment's text keeps its colour
        // while the choice is disabled.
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
    // A nonzero fixed size also makes CanChoose false, so the note appears together with the
    // disabled segments.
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
    // CanChoose has to be tested first: it rules out a null output before bufferSizes is read.
    if (!CanChoose() || index < 0 || index >= static_cast<int>(output->bufferSizes.size()))
        return;
    const int frames = output->bufferSizes[static_cast<size_t>(index)];
    // The size is applied before it is stored, so a refused one never reaches the store. Paint
    // then marks the size the output reports after the refusal.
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

// The index is used as the enum's value, so the order of the segments must follow LaunchQuantum.
// Anything below 0 or above FourBars is ignored.
void PreferencesController::ChooseQuantum(int index) {
    if (index < 0 || index > static_cast<int>(engine::LaunchQuantum::FourBars))
        return;
    engine::TimingOptions next = _timing;
    next.quantum = static_cast<engine::LaunchQuantum>(index);
    ApplyTiming(next);
}

// Only the sign of direction counts: from 112 %, both +1 and +5 lead to 113 %.
void PreferencesController::StepTempo(int direction) {
    if (direction == 0)
        return;
    engine::TimingOptions next = _timing;
    next.tempoPercent = std::clamp(
        _timing.tempoPercent + (direction > 0 ? 1 : -1) * kTempoStepPercent,
        engine::TimingOptions::kMinTempoPercent, engine::TimingOptions::kMaxTempoPercent);
    // At the end of the range the clamp gives back the present tempo, so nothing is applied or
    // stored.
    if (next.tempoPercent == _timing.tempoPercent) {
        // This text bypasses _tempoStatus. ShowTempoStatus writes only when its own text changes,
        // so the hint stays until then or until ApplyTiming empties the line.
        if (ui::Text* status = TimingStatus.Get())
            status->SetText(fmt::format("The tempo goes from {} % to {} % of the kit's",
                                        engine::TimingOptions::kMinTempoPercent,
                                        engine::TimingOptions::kMaxTempoPercent));
        return;
    }
    ApplyTiming(next);
}

// One reader serves all these switches. It starts from _timing, so a missing switch leaves its
// option alone, as do quantum, tempo and volume.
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
    if (ui::Toggle* t = LinkToggle.Get())
        next.link = t->IsOn();
    // PaintTiming sets interactable from the Link option. In the call that turns Link on the
    // switch is still greyed, so the start/stop option keeps its value until a later flip.
    if (ui::Toggle* t = LinkStartStopToggle.Get(); t && t->interactable)
        next.linkStartStop = t->IsOn();
    // A call that finds nothing changed reaches neither the engine nor the store.
    if (next != _timing)
        ApplyTiming(next);
}

// Every timing change made on this screen ends here. _timing is set first because PaintTiming and
// ShowLinkStatus read it; without an engine the options are still stored and shown.
void PreferencesController::ApplyTiming(const engine::TimingOptions& options) {
    _timing = options;
    if (MainSceneController* main = MainSceneController::Instance())
        if (LaunchpadController* pad = main->GetLaunchpadController())
            if (engine::SoundEngineController* engine = pad->GetSoundEngineController())
                engine->SetTimingOptions(options);
    core::Log::Infof(
        "preferences: loops start {}, tempo {} %, metronome {}, count-in {}, "
        "bar-locked takes {}, Link {}, Link start/stop {}",
        engine::ToString(options.quantum), options.tempoPercent, options.metronome ? "on" : "off",
        options.countIn ? "on" : "off", options.barLockedRecording ? "on" : "off",
        options.link ? "on" : "off", options.linkStartStop ? "on" : "off");
    StoreTimingOptions(options);
    // A new choice clears the last refusal; a tempo change still being prepared stays shown.
    _tempoStatus.clear();
    if (ui::Text* status = TimingStatus.Get())
        status->SetText("");
    // With _tempoStatus emptied, whatever the engine reports counts as new and is written now
    // instead of at the next Update.
    ShowTempoStatus();
    PaintTiming();
}

void PreferencesController::ShowTempoStatus() {
    engine::SoundEngineController* engine = nullptr;
    if (MainSceneController* main = MainSceneController::Instance())
        if (LaunchpadController* pad = main->GetLaunchpadController())
            engine = pad->GetSoundEngineController();
    // A running change outranks an error, and an error outranks the old text. When the engine
    // reports neither, a refusal stays readable, but a text that begins with "Preparing" is
    // dropped; rfind from position 0 can match only at the start. A progress of 0.4 towards 112 %
    // reads "Preparing the loops for 112 %: 40 %".
    std::string status = _tempoStatus;
    if (engine && engine->IsChangingTempo())
        status = fmt::format("Preparing the loops for {} %: {:.0f} %", engine->TargetTempoPercent(),
                             100.0 * engine->TempoChangeProgress());
    else if (engine && !engine->TempoError().empty())
        status = engine->TempoError();
    else if (!_tempoStatus.empty() && _tempoStatus.rfind("Preparing", 0) == 0)
        status.clear();  // the change is done
    if (status == _tempoStatus)
        return;
    _tempoStatus = status;
    if (ui::Text* text = TimingStatus.Get())
        text->SetText(status);
}

// Brings all timing widgets in line with _timing, also after a change that came from one of them.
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
        // A kit of 125 bpm at 112 % shows 140.0 bpm. Without a known kit tempo only the percentage
        // can be given.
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
    // The slider's handler leads through ApplyTiming back to this method, so a notifying set would
    // call it again from within.
    if (ui::Slider* slider = MetronomeVolumeSlider.Get())
        slider->SetValueWithoutNotify(_timing.metronomeVolume);
    if (ui::Toggle* t = LinkToggle.Get())
        t->SetIsOnWithoutNotify(_timing.link);
    if (ui::Toggle* t = LinkStartStopToggle.Get()) {
        // Start/stop is Link's: while Link is off its switch keeps its state, greyed.
        t->SetIsOnWithoutNotify(_timing.linkStartStop);
        t->interactable = _timing.link;
        const gfx::Color color = ui::ToGfx(_timing.link ? switchTextColor : disabledTextColor);
        if (scene::SceneObject* label = t->Object()->FindChild("Label"))
            if (ui::Text* text = label->GetComponent<ui::Text>())
                text->SetColor(color);
        if (scene::SceneObject* sw = t->Object()->FindChild("Switch"))
            if (scene::SceneObject* on = sw->FindChild("On"))
                if (ui::Image* image = on->GetComponent<ui::Image>())
                    image->SetColor(
                        ui::ToGfx(_timing.link ? selectedColor : disabledSelectedColor));
    }
    // The Link line depends on _timing.link, so a flip of the switch shows at once.
    ShowLinkStatus();
}

void PreferencesController::ShowLinkStatus() {
    LinkState state;
    // The option is the user's wish and LinkEnabled the engine's answer; while they differ the
    // line can say that the session is being joined. Without an engine the other fields keep their
    // defaults.
    state.option = _timing.link;
    if (engine::SoundEngineController* engine = Engine()) {
        state.engine = true;
        state.enabled = engine->LinkEnabled();
        state.peers = engine->LinkPeers();
        state.tempo = engine->LinkSessionTempo();
        state.problem = engine->LinkProblem();
        state.message = engine->LinkMessage();
    }
    std::string text = LinkStatusText(state);
    // Update calls this every frame; the comparison keeps the widget from being set each time.
    if (text == _linkShown)
        return;
    _linkShown = std::move(text);
    if (ui::Text* t = LinkStatus.Get())
        t->SetText(_linkShown);
}

void PreferencesController::ShowMidiStatus() {
    std::string text;
    if (ReadMidiInput) {
        const midi::MidiStatus status = ReadMidiInput();
        text = MidiStatusText(&status);
    } else {
        text = MidiStatusText(nullptr);
    }
    if (text == _midiShown)
        return;
    _midiShown = std::move(text);
    if (ui::Text* t = MidiStatus.Get())
        t->SetText(_midiShown);
}

// _clockOut and the switch are settled before the hook is told, so a listener that reads the
// switch meanwhile finds no difference. Storing is left to the caller.
void PreferencesController::ApplyMidiClockOut(bool on) {
    _clockOut = on;
    if (ui::Toggle* t = MidiClockOutToggle.Get())
        t->SetIsOnWithoutNotify(on);
    if (MidiClockOutChanged)
        MidiClockOutChanged(on);
}

// No earlier state is compared, so each call stores the switch as it stands, changed or not.
void PreferencesController::ReadRecordStemsToggle() {
    const ui::Toggle* t = RecordStemsToggle.Get();
    if (!t)
        return;
    core::Log::Infof("preferences: lossless files and stems {}", t->IsOn() ? "on" : "off");
    StoreRecordStems(t->IsOn());
}

void PreferencesController::ReadMidiClockToggle() {
    const ui::Toggle* t = MidiClockOutToggle.Get();
    // Ends calls that bring no real flip, so the clock is not told the same state twice.
    if (!t || t->IsOn() == _clockOut)
        return;
    const bool on = t->IsOn();
    core::Log::Infof("preferences: MIDI clock out {}", on ? "on" : "off");
    StoreMidiOptions({.clockOut = on});
    ApplyMidiClockOut(on);
}

// With a launchpad the map goes through it; without one it is written straight to the store. An
// exception on either path is logged here and does not reach the caller.
void PreferencesController::ResetMidiMap() {
    LaunchpadController* pad = nullptr;
    if (MainSceneController* main = MainSceneController::Instance())
        pad = main->GetLaunchpadController();
    try {
        // The launchpad stores the map it is given.
        if (pad)
            pad->SetMidiMap(MidiMap::Default());
        else
            MidiMap::Default().Save(os::KeyValueStore::Instance());
    } catch (const std::exception& e) {
        core::Log::Errorf("cannot store {}: {}", MidiMap::STORE_KEY, e.what());
    }
    core::Log::Info("preferences: the default MIDI map is back");
    // The confirmation stays until the screen is enabled again, where OnEnable empties it.
    if (ui::Text* notice = MidiNotice.Get())
        notice->SetText("The default map is back: notes 36 to 99 play the pads");
}

// Choices were applied as they were made, so leaving has nothing left to save.
void PreferencesController::OnXBtnClick() {
    if (MainSceneController* main = MainSceneController::Instance())
        main->ShowScreen<LaunchpadController>();
}

}  // namespace screens
