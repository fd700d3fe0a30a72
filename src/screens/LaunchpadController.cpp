/*
 * Runs the launchpad screen: loads the chosen kit's pad grid and sounds, ties pads, sliders and
 * record button to a sound engine it owns, and turns keys and MIDI into pad presses. StartUp
 * collects the pads and subscribes to the engine before any sound loads, because engine events
 * name a pad by its index in _soundpads. From then on MainSceneUpdate ticks the engine, its events
 * drive pads and beat lamp, and Update refreshes meters and labels. Until StartUp has finished, or
 * if it ends early, the engine is null. OnDisable releases held pads and mutes; OnDestroy undoes
 * the control subscriptions.
 */
#include "screens/LaunchpadController.h"

#include <fmt/format.h>
#include <strings.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "content/Addressables.h"
#include "core/Async.h"
#include "core/FrameClock.h"
#include "core/Log.h"
#include "engine/SoundEngineController.h"
#include "framework/ToolBox.h"
#include "framework/Wait.h"
#include "midi/ClockOut.h"
#include "midi/MidiEvents.h"
#include "os/KeyValueStore.h"
#include "presets/FxPadAsset.h"
#include "presets/KeyboardMap.h"
#include "presets/LoopPadAsset.h"
#include "presets/PadAsset.h"
#include "presets/PresetAsset.h"
#include "presets/SliderWithRefs.h"
#include "presets/SoundPadAsset.h"
#include "recordings/RecordsListController.h"
#include "recordings/SignalRecordStoppedInternal.h"
#include "scene/SceneManager.h"
#include "screens/MainSceneController.h"
#include "screens/PresetListController.h"
#include "screens/RecordingPreferences.h"
#include "screens/TimingPreferences.h"
#include "screens/TutorialController.h"
#include "services/AdMobService.h"
#include "services/AnalyticsHelper.h"
#include "settings/CommonTools.h"
#include "settings/GlobalSettings.h"
#include "settings/Intent.h"
#include "ui/Button.h"
#include "ui/ColorConvert.h"
#include "ui/EventSystem.h"
#include "ui/Graphic.h"
#include "ui/Input.h"
#include "ui/InputField.h"

namespace screens {

using engine::LoopState;
using engine::PadState;
using engine::SoundEngineController;
using services::AnalyticsHelper;

namespace {

// A null pad gives false, as dynamic_cast of a null pointer is null.
bool IsFxPad(const presets::PadAsset* pad) {
    return dynamic_cast<const presets::FxPadAsset*>(pad) != nullptr;
}

// The components of type T under holder that count as active: each is on an object that
// is active itself, as is every object between it and holder. Whether holder itself is
// shown does not matter, so a screen hidden behind another one (the catalogue opened
// while the grid loads, a mixer tab not selected) finds the same components as a shown
// one.
template <class T>
std::vector<T*> ActiveUnder(scene::SceneObject* holder) {
    std::vector<T*> found;
    if (!holder)
        return found;
    for (T* component : holder->GetComponentsInChildren<T>(true)) {
        bool active = true;
        for (scene::SceneObject* o = component->Object(); o && o != holder; o = o->Parent())
            active = active && o->ActiveSelf();
        if (active)
            found.push_back(component);
    }
    return found;
}

// How far the save flow got: in the log and in crash reports.
void Breadcrumb(const char* text) {
    core::Log::Info(text);
    AnalyticsHelper::LOG_CRASHLYTICS_EVENT(text);
}

// In seconds, the unit of the _SECONDS constants that times from here are compared with.
double Now() {
    return core::FrameClock::Instance().TimeSinceStart();
}

}  // namespace

LaunchpadController::LaunchpadController() = default;
LaunchpadController::~LaunchpadController() = default;

// Takes ownership, and the engine held before is destroyed. Only the pointer changes: the event
// subscriptions and the grid's own pointer to the engine are set up in StartUp.
void LaunchpadController::SetSoundEngineController(std::unique_ptr<SoundEngineController> engine) {
    _soundEngineController = std::move(engine);
}

void LaunchpadController::Awake() {
    // When the store cannot be read, Load throws before the assignment, so _midiMap keeps the
    // value it was built with and the screen still starts.
    try {
        _midiMap = MidiMap::Load(os::KeyValueStore::Instance());
    } catch (const std::exception& e) {
        core::Log::Warning(std::string("MIDI map not read: ") + e.what());
    }
    const settings::GlobalSettings& settings = settings::GlobalSettings::Instance();
    // In debug runs the scene may be opened directly, with no kit chosen. The debug preset then
    // stands in, so that StartUp has an intent to read.
    if (settings.isDebug && !framework::ToolBox::Contains(typeid(settings::Intent)))
        settings::CommonTools::SetIntent(settings.DebugPresetMeta()->Label);
}

void LaunchpadController::Start() {
    _startUp = StartUp();
    core::Spawn(_startUp);
}

// Builds the screen in a fixed order: loader, intent, pad grid, pad lists, engine, controls,
// sounds. Each wait is followed by a check that the controller still exists before its members are
// used.
core::Task<void> LaunchpadController::StartUp() {
    core::Log::Info("LaunchpadController start");
    scene::Ref<LaunchpadController> self(this);
    content::Addressables& loader = content::Addressables::Default();
    auto initializing = loader.Initialize();
    co_await initializing;
    if (!self)
        co_return;

    auto intent = framework::ToolBox::Get<settings::Intent>();
    // Without an intent there is no kit to load, so the user is sent to the loading scene and the
    // rest of the set-up is left out.
    if (!intent) {
        auto opening = scene::SceneManager::Instance().OpenSceneAsync("PresetLoadingScene");
        co_await opening;
        co_return;
    }
    // Spawned and not awaited, so the kit loads while the advert is fetched or shown.
    core::Spawn(services::AdMobService::Instance().ShowInterstitial("launchpad_screen_start"));
    settings::PresetMetaPtr presetMeta =
        intent->GetExtraAs<settings::PresetMetaPtr>(settings::Intent::EXTRA_META);

    auto instantiating = loader.InstantiateAsync(presetMeta->PadGrid, PadsPanelHolder.Get());
    scene::SceneObject* instance = nullptr;
    // The failure is only noted here, so that the check for a vanished controller comes first and
    // is the same for both outcomes.
    bool succeeded = true;
    try {
        instance = co_await instantiating;
    } catch (...) {
        succeeded = false;  // the loader has logged why
    }
    if (!self)
        co_return;
    // Ending here leaves the engine null, which Update and MainSceneUpdate test for, and the
    // record button without its subscriptions.
    if (!succeeded || !instance) {
        core::Log::Error("prefab load task not succeeded");
        co_return;
    }

    // Anchors in opposite corners with zero offsets stretch the grid over the whole holder,
    // whatever size the prefab was saved with.
    scene::RectTransform& rect = instance->Rect();
    rect.anchoredPosition = {0, 0};
    rect.anchorMin = {0, 0};
    rect.anchorMax = {1, 1};
    rect.pivot = {0.5f, 0.5f};
    rect.SetOffsetMin({0, 0});
    rect.SetOffsetMax({0, 0});

    _presetMeta = presetMeta;
    _presetAsset = instance->GetComponent<presets::PresetAsset>();
    if (!_presetAsset)
        throw std::runtime_error("pad grid \"" + presetMeta->PadGrid + "\" has no PresetAsset");
    // Needs _presetAsset, and must come before the sounds load: LoadSound and the engine's
    // handlers find a pad by its place in the lists filled here.
    InitPadAssetRefs();

    // One empty slot per sound. The slots exist before loading starts because LoadSound writes by
    // index, in whatever order the loads finish.
    _loadedData.assign(kSlots, nullptr);
    _playingLoopPads.clear();
    _waitingLoopPads.clear();

    _soundEngineController =
        std::make_unique<SoundEngineController>(kChannels, kRows, presetMeta->Bpm);
    _soundEngineController->SetTimingOptions(LoadTimingOptions());

    if (PresetNameLabel)
        PresetNameLabel->SetText(presetMeta->PresetName);
    if (BpmLabel)
        BpmLabel->SetText("bpm " + std::to_string(presetMeta->Bpm));

    // Comes after the engine is made, because it asks the engine for the number of channels.
    InitMixers();

    SoundEngineController& engine = *_soundEngineController;
    if (ui::Slider* master = MasterVolumeSlider.Get()) {
        // The handler captures this, so the token is kept with its slider for OnDestroy to
        // unsubscribe. The engine is looked up at each call and not captured.
        auto token = master->OnValueChanged.Subscribe([this](float v) {
            if (_soundEngineController)
                _soundEngineController->SetMasterVolume(v);
        });
        _sliderHooks.push_back({master, token});
    }
    // No tokens are kept for the engine's events: the engine belongs to this controller and takes
    // its events with it.
    engine.OnPadStateChanged.Subscribe(
        [this](int id, PadState state) { HandlePadStateChanged(id, state); });
    engine.OnLoopStateChanged.Subscribe(
        [this](int id, LoopState state) { HandleLoopStateChanged(id, state); });
    engine.OnBeat.Subscribe([this](int beat) { HandleBeat(beat); });
    SubscribeRecordButton();

    _presetAsset->SetSoundEngineController(_soundEngineController.get());
    SetKeyHints();

    // Last, so that the pad lists, the slots and the state handlers are all in place when the
    // first sound arrives.
    LoadSounds();
}

// Pairs sliders with channels by position: the k-th active slider of each mixer drives channel k.
// The same lists serve MoveMidiControl.
void LaunchpadController::InitMixers() {
    auto activeSliders = [](scene::SceneObject* holder) {
        std::vector<scene::Ref<ui::Slider>> sliders;
        for (ui::Slider* s : ActiveUnder<ui::Slider>(holder))
            sliders.emplace_back(s);
        return sliders;
    };
    _volumeMixerSliders = activeSliders(VolumeMixer.Get());
    _filterMixerSliders = activeSliders(FilterMixer.Get());
    const int channels = _soundEngineController->GetChannelsNumber();
    for (int k = 0; k < channels; ++k) {
        if (k < static_cast<int>(_volumeMixerSliders.size())) {
            ui::Slider* slider = _volumeMixerSliders[k].Get();
            // k is captured by value, since the loop variable is gone by the time the slider
            // moves.
            auto token = slider->OnValueChanged.Subscribe([this, k](float v) {
                if (_soundEngineController)
                    _soundEngineController->SetChannelVolume(k, v);
            });
            _sliderHooks.push_back({slider, token});
        }
        if (k < static_cast<int>(_filterMixerSliders.size())) {
            ui::Slider* slider = _filterMixerSliders[k].Get();
            auto token = slider->OnValueChanged.Subscribe([this, k](float v) {
                if (_soundEngineController)
                    _soundEngineController->SetChannelFilter(k, v);
            });
            _sliderHooks.push_back({slider, token});
        }
    }
    // Too few sliders is an error in the log but does not stop the start: the channels without a
    // slider keep the engine's own setting.
    if (static_cast<int>(_volumeMixerSliders.size()) < channels ||
        static_cast<int>(_filterMixerSliders.size()) < channels)
        core::Log::Errorf("mixer sliders missing: {} volume and {} filter sliders for {} channels",
                          _volumeMixerSliders.size(), _filterMixerSliders.size(), channels);
}

// Fills both lists in the grid's order. A pad's place in _soundpads is its sound id, so the sound
// pads must all be active when this runs, or the ids after a hidden one would shift. Without a
// grid both lists end up empty.
void LaunchpadController::InitPadAssetRefs() {
    _pads.clear();
    _soundpads.clear();
    if (!_presetAsset)
        return;
    _pads = ActiveUnder<presets::PadAsset>(_presetAsset->Object());
    _soundpads = ActiveUnder<presets::SoundPadAsset>(_presetAsset->Object());
}

// Every sound loads in a coroutine of its own, so they can finish in any order. The index goes
// with each one and ties the bytes to the right pad.
void LaunchpadController::LoadSounds() {
    const auto& references = _presetAsset->SoundReferences;
    for (size_t i = 0; i < references.size(); ++i)
        core::Spawn(LoadSound(i, references[i].Key()));
}

// The key is taken by value: the coroutine goes on after the caller's argument is gone, and a
// reference would then dangle.
core::Task<void> LaunchpadController::LoadSound(size_t index, std::string key) {
    scene::Ref<LaunchpadController> self(this);
    auto loading = content::Addressables::Default().LoadBytes(key);
    content::BytesPtr bytes = co_await loading;
    if (!self || !_soundEngineController)
        co_return;
    // A preset that lists more sounds than it has slots or active sound pads ends here with the
    // key named. The sounds that do have a pad load on their own and are not affected.
    if (index >= _loadedData.size() || index >= _soundpads.size())
        throw std::out_of_range("sample " + std::to_string(index) + " (\"" + key +
                                "\") has no sound pad");
    // The slot shares ownership of the bytes, so they outlive this coroutine and the engine is
    // handed data that the controller keeps.
    _loadedData[index] = bytes;
    presets::SoundPadAsset* pad = _soundpads[index];
    // The pad's class decides how the engine treats the sound: a loop pad gives LOOP, any other
    // sound pad ONESHOT.
    engine::SoundType type = dynamic_cast<presets::LoopPadAsset*>(pad) != nullptr
                                 ? engine::SoundType::LOOP
                                 : engine::SoundType::ONESHOT;
    pad->SetSoundId(
        _soundEngineController->LoadNextSound(*_loadedData[index], static_cast<int>(index), type));
}

// The id is an index into _soundpads, and one outside the list is ignored. States other than
// LOADING and READY leave the pad's look alone.
void LaunchpadController::HandlePadStateChanged(int id, PadState state) {
    if (id < 0 || id >= static_cast<int>(_soundpads.size()))
        return;
    if (state == PadState::LOADING)
        _soundpads[id]->SetLoading();
    else if (state == PadState::READY)
        _soundpads[id]->SetInactive();
}

// Takes the pad off the waiting list as well as the playing one. A pad that is on neither is left
// as it is.
void LaunchpadController::RemovePlaying(presets::LoopPadAsset* pad) {
    auto it = std::find(_playingLoopPads.begin(), _playingLoopPads.end(), pad);
    if (it != _playingLoopPads.end())
        _playingLoopPads.erase(it);
    auto waiting = std::find(_waitingLoopPads.begin(), _waitingLoopPads.end(), pad);
    if (waiting != _waitingLoopPads.end())
        _waitingLoopPads.erase(waiting);
}

// Keeps the two pad lists in step with the engine; UpdateMetersAndProgress reads them each frame
// to move the bars. Ids of one-shot pads end at the cast.
void LaunchpadController::HandleLoopStateChanged(int id, LoopState state) {
    if (id < 0 || id >= static_cast<int>(_soundpads.size()))
        return;
    auto* pad = dynamic_cast<presets::LoopPadAsset*>(_soundpads[id]);
    if (!pad)
        return;
    pad->LoopState = state;
    switch (state) {
        case LoopState::PLAYING:
            // The pad leaves the waiting list here, so that its bar is not set twice a frame, once
            // from the wait and once from the loop's position.
            if (auto w = std::find(_waitingLoopPads.begin(), _waitingLoopPads.end(), pad);
                w != _waitingLoopPads.end())
                _waitingLoopPads.erase(w);
            pad->SetActive();
            _playingLoopPads.push_back(pad);
            break;
        case LoopState::WAITING:
            // Cleared from both lists first, so a pad that is told to wait again is still listed
            // only once.
            RemovePlaying(pad);
            _waitingLoopPads.push_back(pad);
            pad->SetWaiting();
            // Seen at once, not only from the next beat on.
            pad->Pulse();
            break;
        case LoopState::STOPPED:
            RemovePlaying(pad);
            // The bar showed where the loop was; a stopped loop is nowhere.
            if (pad->Slider)
                pad->Slider->SetValueWithoutNotify(0);
            pad->SetInactive();
            break;
    }
}

void LaunchpadController::HandleBeat(int beat) {
    // The engine repeats -1 every frame while stopped; only a change moves the clock.
    if (beat != _clockBeat) {
        // The bar clock of the status line: bar 1 starts at the first beat after a stop.
        if (beat < 0)
            _clockBar = 0;
        else if (beat == 0 || _clockBar == 0)
            ++_clockBar;
        // Beats -1, 0, 1, 2, 3, 0 give bars 0, 1, 1, 1, 1, 2. If the first beat after a stop is 2,
        // that already counts as bar 1, and the next beat 0 starts bar 2.
        _clockBeat = beat;
        for (presets::SoundPadAsset* pad : _soundpads)
            if (auto* loop = dynamic_cast<presets::LoopPadAsset*>(pad))
                loop->Beat(beat);
    }
    ui::Image* lamp = BpmIndicator.Get();
    if (!lamp)
        return;
    // Beat 0 is red, beat 2 yellow, stopped white and the other beats green. The colour is set at
    // each call, also when the beat has not changed.
    switch (beat) {
        case 0:
            lamp->SetColor({1, 0, 0, 1});
            break;
        case 2:
            lamp->SetColor({1, 0.9215686f, 0.0156863f, 1});
            break;
        case -1:
            lamp->SetColor({1, 1, 1, 1});
            break;
        default:
            lamp->SetColor({0, 1, 0, 1});
            break;
    }
}

void LaunchpadController::MainSceneUpdate() {
    // The tick comes before the publishing, so that the MIDI clock gets the beat as this frame
    // left it.
    if (_soundEngineController)
        _soundEngineController->Tick();
    PublishBeatClock();
}

// Where the beat clock stands, for MIDI clock out (docs/midi.md "Clock out"): the beat heard
// at the output's moment, or now when the output has no clock. Stopped, the tempo still
// goes out, so the clock ticks on at it. A few atomic stores, no allocation.
void LaunchpadController::PublishBeatClock() {
    midi::BeatAnchor anchor;
    const engine::SoundEngineController* engine = _soundEngineController.get();
    engine::SoundEngineController::HeardBeat heard;
    // Three cases: a beat that can be heard gives beat, tempo and its moment; a ready engine
    // without one gives only its tempo; with no engine, or one not ready, the anchor keeps its
    // defaults apart from the time.
    if (engine && engine->HeardBeatClock(&heard)) {
        anchor.running = true;
        anchor.beat = heard.beat;
        anchor.bpm = heard.bpm;
        anchor.atNs = heard.heardNs;
    } else if (engine && engine->IsReadyToPlay()) {
        anchor.bpm = engine->CurrentBpm();
    }
    // Zero means that no moment came with the beat. The steady clock is used because it does not
    // jump when the system time is set.
    if (anchor.atNs == 0)
        anchor.atNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count();
    midi::ClockOut::Publish(anchor);
}

// The count-in is asked for each frame while recording, as the wait ends in the engine without a
// press. A negative _recordErrorUntil means that no error is on show.
void LaunchpadController::Update() {
    UpdateMetersAndProgress();
    UpdateTempoLabel();
    UpdateLinkIndicator();
    if (_soundEngineController && _isRecording)
        if (recordings::RecordButtonAndTimer* button = RecordButtonAndTimer.Get())
            button->SetCountingIn(_soundEngineController->IsWaitingForTake());
    if (_recordErrorUntil >= 0 && Now() >= _recordErrorUntil)
        HideRecordError();
}

// Gathers what the indicator should show and touches the controls only when that differs from what
// was painted last.
void LaunchpadController::UpdateLinkIndicator() {
    LinkIndicatorState state;
    if (_soundEngineController && _soundEngineController->GetTimingOptions().link) {
        state.shown = true;
        state.peers = _soundEngineController->LinkPeers();
        const double now = Now();
        // The peers are read each frame, the problem text only once per poll interval. It is also
        // read at once when the indicator is not yet showing, so that it does not first appear in
        // the wrong colour.
        if (_linkProblemAt < 0 || now - _linkProblemAt >= LINK_PROBLEM_POLL_SECONDS ||
            !_linkShown.shown) {
            _linkProblemAt = now;
            _linkProblem = !_soundEngineController->LinkProblem().empty();
        }
        state.problem = _linkProblem;
    } else {
        _linkProblemAt = -1;
    }
    // The painted flag lets the first call through even when its state equals the initial one, so
    // the scene's own setting of these controls is replaced once.
    if (_linkPainted && state == _linkShown)
        return;
    _linkPainted = true;
    _linkShown = state;
    if (ui::Image* pill = LinkIndicator.Get()) {
        pill->Object()->SetActive(state.shown);
        // A problem outranks the peers: with two peers and a problem the pill has the problem
        // colour, while the text still says LINK 2.
        pill->SetColor(ui::ToGfx(state.problem     ? linkProblemColor
                                 : state.peers > 0 ? linkPeersColor
                                                   : linkAloneColor));
    }
    if (scene::SceneObject* hidden = HiddenWhileLinkShown.Get())
        hidden->SetActive(!state.shown);
    if (ui::Text* text = LinkIndicatorText.Get()) {
        text->SetText(fmt::format("LINK {}", state.peers));
        text->SetColor(ui::ToGfx(state.problem     ? linkProblemTextColor
                                 : state.peers > 0 ? linkTextColor
                                                   : linkMutedTextColor));
    }
}

void LaunchpadController::UpdateMetersAndProgress() {
    if (!_soundEngineController)
        return;
    const auto& levels = SoundEngineController::CHANNEL_VOL;
    // The share of the gap that remains after a frame. At 0.9, a meter showing 1.0 over a level of
    // 0.2 goes to 0.2 + 0.8 * 0.9 = 0.92. Rises are shown at once. At 0 the meter follows
    // directly, at 1 it does not fall.
    const float t = std::clamp(ChannelVolumesLerpingLevel, 0.0f, 1.0f);
    // Stops at the shorter of the two, so a scene may have fewer meters than there are levels, or
    // more.
    for (size_t k = 0; k < ChannelVolumeIndicators.size() && k < levels.size(); ++k) {
        ui::Slider* meter = ChannelVolumeIndicators[k].Get();
        if (!meter)
            continue;
        float level = levels[k];
        float shown = meter->Value();
        // Meters and progress bars have no listeners: set without notifying, which also
        // keeps the frame free of allocations.
        meter->SetValueWithoutNotify(level < shown ? level + (shown - level) * t : level);
    }
    const auto& positions = SoundEngineController::LOOP_POS;
    for (presets::LoopPadAsset* pad : _playingLoopPads) {
        // The sound id indexes the positions and is checked against both ends, since a pad's id is
        // only set once its sound has loaded.
        int id = pad->SoundId();
        if (id >= 0 && id < static_cast<int>(positions.size()) && pad->Slider)
            pad->Slider->SetValueWithoutNotify(positions[id]);
    }
    // A waiting pad's bar shows the wait still to go, emptying into the launch.
    const auto& waits = SoundEngineController::LOOP_WAIT;
    for (presets::LoopPadAsset* pad : _waitingLoopPads) {
        int id = pad->SoundId();
        if (id >= 0 && id < static_cast<int>(waits.size()) && pad->Slider)
            pad->Slider->SetValueWithoutNotify(waits[id]);
    }
}

// Can run before StartUp has made the engine, in which case there is nothing to unmute. The flags
// keep a repeated call from subscribing twice.
void LaunchpadController::OnEnable() {
    AnalyticsHelper::SCREEN_LAUNCHPAD();
    if (_soundEngineController) {
        _soundEngineController->SmoothMute(false);
        core::Log::Info("smooth mute false");
    }
    if (!_keysSubscribed) {
        _keyToken = ui::Input::KeyChanged().Subscribe(
            [this](const std::string& name, bool down) { OnKey(name, down); });
        _keysSubscribed = true;
    }
    if (!_midiSubscribed) {
        _midiToken = midi::MidiEvents::Received().Subscribe(
            [this](const midi::MidiMessage& message) { OnMidi(message); });
        _midiSubscribed = true;
    }
}

// Input is cut off before the held pads are released: their key-up and note-off would no longer
// arrive here, and a pad left held would have nothing to end it. The mute follows once the pads
// are up.
void LaunchpadController::OnDisable() {
    if (_keysSubscribed) {
        ui::Input::KeyChanged().Unsubscribe(_keyToken);
        _keysSubscribed = false;
    }
    ReleaseHeldKeys();
    if (_midiSubscribed) {
        midi::MidiEvents::Received().Unsubscribe(_midiToken);
        _midiSubscribed = false;
    }
    ReleaseMidiHolds();
    if (_soundEngineController) {
        _soundEngineController->SmoothMute(true);
        core::Log::Info("smooth mute true");
    }
}

void LaunchpadController::OnDestroy() {
    // These handlers capture this, so they must go before the controller does. The controls are
    // reached through Refs because the scene may have destroyed them first.
    if (_recordButtonSubscribed) {
        if (recordings::RecordButtonAndTimer* button = RecordButtonAndTimer.Get()) {
            button->OnRecordStarted.Unsubscribe(_recordStartedToken);
            button->OnRecordFinished.Unsubscribe(_recordFinishedToken);
        }
        _recordButtonSubscribed = false;
    }
    for (auto& hook : _sliderHooks)
        if (ui::Slider* slider = hook.slider.Get())
            slider->OnValueChanged.Unsubscribe(hook.token);
    _sliderHooks.clear();
    midi::ClockOut::Publish({});  // the clock stops with the instrument
    if (_soundEngineController)
        _soundEngineController->Release();
}

// Switches the cells between sound pads and the effect pads that cover them. In the grid an effect
// pad comes directly after the sound pad of its cell.
void LaunchpadController::SetFxActive(bool active) {
    AnalyticsHelper::LAUNCHPAD_FX_SHOWED();
    if (!_presetAsset) {
        FxActive = active;
        return;
    }
    // Everything is switched on first, because InitPadAssetRefs collects active pads only. Pads
    // hidden by the previous switch would otherwise drop out of the lists and change the sound
    // ids.
    for (scene::SceneObject* child : _presetAsset->Object()->Children())
        child->SetActive(true);
    InitPadAssetRefs();
    FxActive = active;
    // For sound, effect, sound, with active true, the effect pad shows, the first sound pad hides
    // and the last one stays. Writing i + 1 < size instead of subtracting from the size keeps an
    // empty list from wrapping round.
    for (size_t i = 0; i + 1 < _pads.size(); ++i) {
        presets::PadAsset* next = _pads[i + 1];
        if (!IsFxPad(next))
            continue;
        next->Object()->SetActive(active);
        next->BuildView();
        // Two effect pads in a row mean that the grid's order is not the expected one. It is
        // logged and the pair is switched all the same.
        if (IsFxPad(_pads[i]))
            core::Log::Error("wrong fx pads order");
        _pads[i]->Object()->SetActive(!active);
    }
    // Effect pads that were not in the lists before get their hints only now.
    SetKeyHints();
}

// The values passed in are not used: FxActive, as it stands, is applied again. The grid is looked
// up under this object when StartUp has not set it.
void LaunchpadController::OnValueChanged(bool, bool) {
    if (!_presetAsset)
        _presetAsset = Object()->GetComponentInChildren<presets::PresetAsset>(false);
    SetFxActive(FxActive);
}

// A sound pad's key plays whatever is shown in its cell: the pad itself, or the effect
// pad that covers it while the effect switch is on.
void LaunchpadController::SetKeyHints() {
    for (size_t i = 0; i < _pads.size(); ++i) {
        auto* sound = dynamic_cast<presets::SoundPadAsset*>(_pads[i]);
        if (!sound)
            continue;
        // Both lists were filled together from the same grid, so the pad is found and its distance
        // from the start is its sound id.
        auto it = std::find(_soundpads.begin(), _soundpads.end(), sound);
        std::string key = presets::ShortKeyName(
            presets::KeyForSoundId(static_cast<int>(it - _soundpads.begin())));
        sound->SetKeyHint(key);
        if (i + 1 < _pads.size() && IsFxPad(_pads[i + 1]))
            _pads[i + 1]->SetKeyHint(key);
    }
}

void LaunchpadController::OnKey(const std::string& name, bool down) {
    // The command keys are tested before the pads, ignoring case, and return on release too, so
    // they do not reach a pad.
    if (strcasecmp(name.c_str(), RECORD_KEY) == 0) {
        if (down)
            PressRecordKey();
        return;
    }
    if (strcasecmp(name.c_str(), MIDI_LEARN_KEY) == 0) {
        if (down)
            PressMidiLearnKey();
        return;
    }
    if (strcasecmp(name.c_str(), TEMPO_UP_KEY) == 0 ||
        strcasecmp(name.c_str(), TEMPO_DOWN_KEY) == 0) {
        if (down)
            StepTempo(strcasecmp(name.c_str(), TEMPO_UP_KEY) == 0 ? 1 : -1);
        return;
    }
    if (!down) {
        // The pad comes from the record of the press and not from the key map. If the effect
        // switch changed the cell in between, the pad that was pressed is still the one released.
        auto it = _heldKeys.find(name);
        if (it == _heldKeys.end())
            return;
        // Copied out before the erase, which makes the iterator invalid. The key counts as up
        // before the pad reacts.
        scene::Ref<presets::PadAsset> pad = it->second;
        _heldKeys.erase(it);
        if (pad)
            pad->ReleaseFromKey();
        return;
    }
    // A key already held is ignored, so the system's key repeat does not press the pad again.
    if (!_presetAsset || _heldKeys.count(name))
        return;
    int id = presets::SoundIdForKey(name);
    if (id < 0 || id >= static_cast<int>(_soundpads.size()))
        return;
    presets::PadAsset* target = _soundpads[id];
    // A hidden sound pad passes its key to the effect pad covering it, which is the next one in
    // _pads. If there is none, the check below turns the press away.
    if (!target->Object()->ActiveInHierarchy()) {
        auto it = std::find(_pads.begin(), _pads.end(), target);
        if (it != _pads.end() && it + 1 != _pads.end() && IsFxPad(*(it + 1)))
            target = *(it + 1);
    }
    if (!target->Object()->ActiveInHierarchy() || !ReachableByPointer(*target->Object()))
        return;
    // Recorded before the press, so that a release finds the pad even if the press itself sets off
    // further events.
    _heldKeys[name] = target;
    target->PressFromKey();
}

// ------------------------------------------------------------------ MIDI

void LaunchpadController::OnMidi(const midi::MidiMessage& message) {
    using Type = midi::MidiMessage::Type;
    // While learning, the next note-on or control change is used up as the new binding and plays
    // nothing. Other messages, such as the note-off of a sounding pad, pass on as usual.
    if (_midiLearn && LearnFrom(message))
        return;
    switch (message.type) {
        case Type::NoteOn:
            PressMidi(message.number, _midiMap.ForNote(message.number));
            break;
        case Type::NoteOff:
            ReleaseMidi(message.number);
            break;
        case Type::ControlChange: {
            const MidiTarget target = _midiMap.ForControl(message.number);
            // Notes hold under 0 to 127 and controls under 128 and up, so note 64 and control 64,
            // which holds as 192, can be down at the same time.
            const int hold = 128 + message.number;
            if (target.kind == MidiTarget::Kind::SoundPad ||
                target.kind == MidiTarget::Kind::FxPad) {
                // For pads a control works as a switch: 64 and above is down, below is up. Further
                // values on the same side change nothing, as PressMidi ignores a hold it has and
                // ReleaseMidi one it has not.
                if (message.value >= 64)
                    PressMidi(hold, target);
                else
                    ReleaseMidi(hold);
            } else {
                MoveMidiControl(target, message.value);
            }
            break;
        }
        default:
            break;  // the transport bytes of a clock source: not followed
    }
}

// Returns true when the message was used as a binding. The target, note or control, goes into the
// map, is saved at once, and learning ends after this one message.
bool LaunchpadController::LearnFrom(const midi::MidiMessage& message) {
    using Type = midi::MidiMessage::Type;
    if (message.type != Type::NoteOn && message.type != Type::ControlChange)
        return false;
    // Copied before the reset, which destroys the value inside the optional.
    const MidiTarget target = *_midiLearn;
    _midiLearn.reset();
    const bool note = message.type == Type::NoteOn;
    if (note)
        _midiMap.BindNote(message.number, target);
    else
        _midiMap.BindControl(message.number, target);
    core::Log::Info("MIDI learn: " + std::string(note ? "note " : "control ") +
                    std::to_string(message.number) + " -> " + target.Describe());
    _midiMap.Save(os::KeyValueStore::Instance());
    return true;
}

// An invalid target leaves any learning in progress as it was; a valid one replaces the target
// waited for so far.
void LaunchpadController::StartMidiLearn(const MidiTarget& target) {
    if (!target.Valid())
        return;
    _midiLearn = target;
    core::Log::Info("MIDI learn: waiting for a note or a control for " + target.Describe());
}

// Logs only if a binding was being waited for, so the learn key pressed with nothing to do stays
// quiet.
void LaunchpadController::CancelMidiLearn() {
    if (_midiLearn)
        core::Log::Info("MIDI learn: ended");
    _midiLearn.reset();
}

void LaunchpadController::SetMidiMap(MidiMap map) {
    // Must come before the new map. A control held as a pad switch may be a slider in the new map;
    // its release would then move the slider and leave the pad held.
    ReleaseMidiHolds();
    _midiMap = std::move(map);
    _midiMap.Save(os::KeyValueStore::Instance());
}

// The learn key picks the pad being held (the first in the grid's order).
void LaunchpadController::PressMidiLearnKey() {
    // Sound pads are looked at before effect pads. With no pad held, the key ends a learning in
    // progress.
    for (size_t id = 0; id < _soundpads.size(); ++id)
        if (_soundpads[id]->IsHeld()) {
            StartMidiLearn({MidiTarget::Kind::SoundPad, static_cast<int>(id)});
            return;
        }
    for (int fx = 0; fx < MidiMap::kFxPads; ++fx)
        if (presets::PadAsset* pad = MidiPad({MidiTarget::Kind::FxPad, fx}); pad && pad->IsHeld()) {
            StartMidiLearn({MidiTarget::Kind::FxPad, fx});
            return;
        }
    CancelMidiLearn();
}

// Gives the pad a target names, or null when the index is out of range, the grid is missing or the
// target is not a pad.
presets::PadAsset* LaunchpadController::MidiPad(const MidiTarget& target) const {
    if (target.kind == MidiTarget::Kind::SoundPad)
        return target.index >= 0 && target.index < static_cast<int>(_soundpads.size())
                   ? _soundpads[target.index]
                   : nullptr;
    if (target.kind != MidiTarget::Kind::FxPad || !_presetAsset || target.index < 0)
        return nullptr;
    // Effect pads in the grid's order, shown or not.
    int n = 0;
    // The count goes up at effect pads only: for index 1 in sound, effect, sound, effect, the
    // first effect pad counts as 0 and the second is returned.
    for (presets::PadAsset* pad : _presetAsset->PadAssets())
        if (IsFxPad(pad) && n++ == target.index)
            return pad;
    return nullptr;
}

void LaunchpadController::PressMidi(int hold, const MidiTarget& target) {
    if (_midiHeld.count(hold))
        return;  // a second note on without its off
    presets::PadAsset* pad = MidiPad(target);
    // A pad with no engine yet is not pressed and not recorded as held, so the note-off that
    // follows is ignored as well.
    if (!pad || !pad->PeekSoundEngineController())
        return;
    scene::PointerEvent event;
    // Each hold gets a pointer id of its own, so a pad sees a chord as several fingers.
    // ReleaseMidi must work out the same id, or the pad could not match the two.
    event.pointerId = kMidiPointerBase - hold;
    event.position = event.pressPosition = pad->Rect().CanvasPivot();
    // The hold is recorded before the pad reacts, so a release can find it from the first moment
    // on.
    _midiHeld[hold] = pad;
    pad->OnPointerDown(event);
}

void LaunchpadController::ReleaseMidi(int hold) {
    // A note-off without a recorded press is normal, for instance for a note that is bound to no
    // pad, and does nothing.
    auto it = _midiHeld.find(hold);
    if (it == _midiHeld.end())
        return;
    // The Ref is taken before the entry is erased. It is null when the pad was destroyed while
    // held, for example with its grid, and then only the entry goes.
    scene::Ref<presets::PadAsset> pad = it->second;
    _midiHeld.erase(it);
    if (!pad)
        return;
    scene::PointerEvent event;
    event.pointerId = kMidiPointerBase - hold;
    event.position = event.pressPosition = pad->Rect().CanvasPivot();
    pad->OnPointerUp(event);
}

void LaunchpadController::ReleaseMidiHolds() {
    // Starts from the beginning each time, because ReleaseMidi erases the entry and so ends any
    // iterator to it. The entry goes even when the pad is gone, so the loop ends.
    while (!_midiHeld.empty())
        ReleaseMidi(_midiHeld.begin()->first);
}

// Moves the slider on screen instead of calling the engine, so picture and sound cannot differ. An
// index with no slider is ignored.
void LaunchpadController::MoveMidiControl(const MidiTarget& target, int value) {
    ui::Slider* slider = nullptr;
    const int k = target.index;
    switch (target.kind) {
        case MidiTarget::Kind::ChannelVolume:
            if (k >= 0 && k < static_cast<int>(_volumeMixerSliders.size()))
                slider = _volumeMixerSliders[k].Get();
            break;
        case MidiTarget::Kind::ChannelFilter:
            if (k >= 0 && k < static_cast<int>(_filterMixerSliders.size()))
                slider = _filterMixerSliders[k].Get();
            break;
        case MidiTarget::Kind::MasterVolume:
            slider = MasterVolumeSlider.Get();
            break;
        default:
            return;
    }
    if (!slider)
        return;
    const float lo = slider->minValue;
    const float hi = slider->maxValue;
    const int v = std::clamp(value, 0, 127);
    // A centre-zero slider (the filters) has its middle at 64, as a knob's centre detent.
    float to;
    // With a range of -1 to 1, value 0 gives -1, 32 gives -0.5, 64 gives exactly 0 and 127 gives
    // 1. The lower half has 64 steps and the upper 63, hence the two divisors. A range of 0 to 1
    // is divided evenly by 127.
    if (lo < 0 && hi > 0)
        to = v <= 64 ? lo * (64 - v) / 64.0f : hi * (v - 64) / 63.0f;
    else
        to = lo + (hi - lo) * v / 127.0f;
    // Set with notification, unlike the meters: the slider's listeners are what passes the value
    // on to the engine.
    slider->SetValue(to);
}

// ------------------------------------------------------------------ tempo

void LaunchpadController::StepTempo(int direction) {
    SoundEngineController* engine = _soundEngineController.get();
    if (!engine)
        return;
    const int32_t from = engine->GetTimingOptions().tempoPercent;
    // Near the end of the range the step shrinks to what is left, so the last press lands exactly
    // on the limit.
    const int32_t to =
        std::clamp(from + direction * TEMPO_STEP_PERCENT, engine::TimingOptions::kMinTempoPercent,
                   engine::TimingOptions::kMaxTempoPercent);
    // Nothing moves at the limit, so only the direction is kept, for TempoLabelText to add max or
    // min. The next step that does change the tempo clears it.
    if (to == from) {
        _tempoAtEnd = direction;
        core::Log::Info(std::string("Tempo: ") + std::to_string(to) + " % is the " +
                        (direction > 0 ? "fastest" : "slowest"));
        return;
    }
    _tempoAtEnd = 0;
    // Starts from the options in force, so only the tempo changes and the other timing settings
    // stay.
    engine::TimingOptions options = engine->GetTimingOptions();
    options.tempoPercent = to;
    engine->SetTimingOptions(options);
}

// Collects the few numbers the label depends on. UpdateTempoLabel compares them each frame and
// builds a text only when one has changed.
LaunchpadController::TempoLabelState LaunchpadController::TempoLabel() const {
    TempoLabelState s;
    if (!_soundEngineController)
        return s;
    const SoundEngineController& engine = *_soundEngineController;
    s.tempo = engine.TargetTempoPercent();
    // Cut to whole percent, so 0.437 gives 43 and the label changes at most once per percent. When
    // no change is running, progress keeps its default, which the text takes as none if it is
    // negative.
    if (engine.IsChangingTempo())
        s.progress = static_cast<int32_t>(engine.TempoChangeProgress() * 100.0);
    s.end = _tempoAtEnd;
    return s;
}

std::string LaunchpadController::TempoLabelText() const {
    const TempoLabelState s = TempoLabel();
    // The engine's tempo if there is one, else that of the chosen preset, else 0. The tempo in
    // percent is applied to it below.
    const int kitBpm = _soundEngineController ? _soundEngineController->Bpm()
                                              : (_presetMeta ? _presetMeta->Bpm : 0);
    // The tempo asked for, to a tenth of a beat per minute.
    const double bpm = s.tempo == 100 || !_soundEngineController
                           ? kitBpm
                           : (s.tempo == _soundEngineController->TempoPercent()
                                  ? _soundEngineController->CurrentBpm()
                                  : kitBpm * s.tempo / 100.0);
    char text[48];
    // Rounded before the test for a whole number, so 131.98 shows as 132 without a decimal. A kit
    // of 125 at 110 percent gives 137.5 and keeps it.
    const double tenths = std::round(bpm * 10.0) / 10.0;
    if (tenths == std::floor(tenths))
        std::snprintf(text, sizeof text, "bpm %d", static_cast<int>(tenths));
    else
        std::snprintf(text, sizeof text, "bpm %.1f", tenths);
    std::string label = text;
    // A running change takes precedence over the mark for the end of the range, so the label
    // carries only one of them.
    if (s.progress >= 0)
        label += " " + std::to_string(s.progress) + "%";
    else if (s.end != 0)
        label += s.end > 0 ? " max" : " min";
    return label;
}

void LaunchpadController::UpdateTempoLabel() {
    const TempoLabelState s = TempoLabel();
    // Ends here in the frames where nothing has changed, which saves building a string and laying
    // out the text.
    if (s == _tempoLabelShown)
        return;
    _tempoLabelShown = s;
    if (BpmLabel)
        BpmLabel->SetText(TempoLabelText());
}

// A key acts on a control only where a tap would: a press at the middle of the control
// must land on it (or inside it), not on a panel or overlay drawn over it.
bool LaunchpadController::ReachableByPointer(const scene::SceneObject& object) {
    // The middle of the bounds on the canvas stands for the whole control: if something else is
    // hit there, or nothing, the key does not act.
    scene::Rect r = object.Rect().CanvasRectBounds();
    ui::Graphic* hit = ui::EventSystem::Instance().Raycast({r.x + r.width / 2, r.y + r.height / 2});
    return hit && hit->Object()->IsChildOf(&object);
}

void LaunchpadController::ReleaseHeldKeys() {
    // The entries are moved to a local map, so the loop is not disturbed if a pad's release leads
    // back to _heldKeys. The clear makes the moved-from map certainly empty.
    auto held = std::move(_heldKeys);
    _heldKeys.clear();
    for (auto& [name, pad] : held)
        if (pad)
            pad->ReleaseFromKey();
}

// ------------------------------------------------------------------ recording

void LaunchpadController::SubscribeRecordButton() {
    // Called once the engine exists, so HandleRecordStarted and RecordFinished can use it without
    // a test of their own.
    recordings::RecordButtonAndTimer* button = RecordButtonAndTimer.Get();
    if (!button)
        return;
    _recordStartedToken = button->OnRecordStarted.Subscribe([this] { HandleRecordStarted(); });
    _recordFinishedToken = button->OnRecordFinished.Subscribe([this] {
        _recordFinished = RecordFinished();
        core::Spawn(_recordFinished);
    });
    // OnDestroy unsubscribes only when this is set, as the tokens mean nothing before.
    _recordButtonSubscribed = true;
    // The scene authors the button inert: before this point a click would toggle it with
    // nothing listening, and after a start-up that ended early nothing ever will.
    if (ui::Button* rec = button->RecButton.Get())
        rec->SetInteractable(true);
}

// Prefers the preset chosen at the start and asks the grid only when there is none; empty when
// neither knows a preset.
std::string LaunchpadController::KitName() const {
    settings::PresetMetaPtr meta = _presetMeta ? _presetMeta : CurrentPresetMeta();
    return meta ? meta->PresetName : std::string();
}

// Prefers the preset the grid itself names, then the one from the intent. The result can be null,
// which the callers test for.
settings::PresetMetaPtr LaunchpadController::CurrentPresetMeta() const {
    if (_presetAsset)
        if (settings::PresetMetaPtr meta = _presetAsset->GetPresetMeta())
            return meta;
    return _presetMeta;
}

void LaunchpadController::HandleRecordStarted() {
    // First of all, so a press that only opens the tutorial is not counted as a recording and does
    // not set _isRecording.
    if (OfferFirstRecordTutorial())
        return;
    AnalyticsHelper::RECORD_START();
    // Set before the engine starts and taken back in the handler below, so it is true only for a
    // press that led to a recording or a count-in.
    _isRecording = true;
    try {
        // The lossless option as the Preferences switch left it, for this take.
        _soundEngineController->SetRecordStems(LoadRecordStems());
        _soundEngineController->StartRecord();
    } catch (...) {
        // Nothing records: the button, the flag and the controls go back to idle (the
        // button through its entry for a stop that is not its own click), the user is told
        // in the transport row and the failure goes to the log and the crash reporter.
        const std::exception_ptr error = std::current_exception();
        _isRecording = false;
        if (recordings::RecordButtonAndTimer* button = RecordButtonAndTimer.Get())
            button->HandleSignal(recordings::SignalRecordStoppedInternal{});
        core::Log::Error("record start failed: " + core::DescribeException(error));
        AnalyticsHelper::LOG_EXCEPTION(error);
        ShowRecordError(RecordStartFailedString);
        return;
    }
    // Set at once for a take that waits for its start; from the next frame on Update keeps it
    // current.
    if (recordings::RecordButtonAndTimer* button = RecordButtonAndTimer.Get())
        button->SetCountingIn(_soundEngineController->IsWaitingForTake());
    HideRecordError();
    FadeDisabledWhileRecording(settings::GlobalSettings::Instance().DisabledColor);
}

// The first press of record on an installation shows the first-recording tutorial
// instead of recording; a tap on it then starts the recording. True when it is shown.
bool LaunchpadController::OfferFirstRecordTutorial() {
    TutorialController* tutor = TutorialController::Instance();
    if (!tutor)
        return false;
    try {
        // The tutorial's key in the store means that it was shown before, so recording goes
        // straight on.
        if (os::KeyValueStore::Instance().HasKey(tutor->TutorKey()))
            return false;
    } catch (const std::exception& e) {
        // An unreadable store must not stand in the way of recording: the tutorial is skipped.
        core::Log::Warning(std::string("first-recording tutorial skipped: ") + e.what());
        return false;
    }
    tutor->ShowFirstRecordTutorIfNeeded();
    // A store that refused the tutorial's key shows nothing: record at once rather than
    // offer the tutorial again at every press.
    if (!tutor->IsShowing())
        return false;
    // The press has already switched the button to recording. The signal sets it back, as nothing
    // records while the tutorial is open.
    if (recordings::RecordButtonAndTimer* button = RecordButtonAndTimer.Get())
        button->HandleSignal(recordings::SignalRecordStoppedInternal{});
    core::Spawn(RecordAfterTutorial());
    return true;
}

// Waits until the tutorial closes and starts the recording if it was closed by a tap. The state is
// checked afresh, because the screen may have been hidden or a recording started meanwhile.
core::Task<void> LaunchpadController::RecordAfterTutorial() {
    scene::Ref<LaunchpadController> self(this);
    scene::Ref<TutorialController> tutor(TutorialController::Instance());
    // The condition holds its own Ref to the tutorial and nothing of the controller, so it can go
    // on being asked after the screen is gone. A destroyed tutorial counts as closed.
    auto closed = framework::Wait::Until([tutor] { return !tutor || !tutor->IsShowing(); });
    co_await closed;
    // Closed by the back key (or gone with its scene): the user backed out, nothing starts.
    if (!self || !tutor || !tutor->WasClicked() || _isRecording || !Object()->ActiveInHierarchy())
        co_return;
    // Goes through the button's own click, so the button and this controller change state
    // together, as for a press by the user.
    recordings::RecordButtonAndTimer* button = RecordButtonAndTimer.Get();
    if (button && !button->IsRecording())
        button->OnRecButtonClick();
}

core::Task<void> LaunchpadController::RecordFinished() {
    scene::Ref<LaunchpadController> self(this);
    // A plain pointer into the controller: after a wait it may be used only once self has been
    // found alive.
    SoundEngineController* engine = _soundEngineController.get();
    // Cleared at the start, so that a cancelled or failed take does not leave the navigation
    // buttons blocked.
    _isRecording = false;
    if (engine->CancelWaitingTake()) {
        // Pressed again before the take started (a count-in): no take, nothing to save, the loops
        // play on.
        FadeDisabledWhileRecording(settings::GlobalSettings::Instance().NormalColor);
        co_return;
    }
    AnalyticsHelper::RECORD_STOP();
    // A bar-locked take plays on to its bar line: the loops stop once it has ended.
    const bool endsOnBarLine = engine->GetTimingOptions().barLockedRecording;
    // A take that does not wait for a bar line ends now, so the loops are stopped before the
    // recording is closed.
    if (!endsOnBarLine)
        engine->StopAll();
    FadeDisabledWhileRecording(settings::GlobalSettings::Instance().NormalColor);
    scene::Ref<recordings::RecordSaveDialogController> dialog = RecordSaveDialogController;
    if (dialog)
        dialog->ShowLoading();
    Breadcrumb("record_finish: 1");
    try {
        auto stopping = engine->StopRecord();
        if (endsOnBarLine) {
            // Looks again after short delays and does not block, so the frames go on and
            // MainSceneUpdate keeps ticking the engine towards the bar line. A vanished controller
            // ends the wait.
            while (self && SoundEngineController::IsTakeEnding()) {
                auto wait = core::Delay(10);
                co_await wait;
            }
            if (self)
                engine->StopAll();
        }
        // Awaited also when the controller has gone, so an error in finishing the record still
        // reaches the handler below.
        co_await stopping;
    } catch (...) {
        // The flow ends here and is reported as unhandled, but the waiting panel must not
        // stay over the screen with nothing left to wait for. The temp record file keeps
        // whatever was written until the next recording.
        if (dialog)
            dialog->Object()->SetActive(false);
        if (self)
            ShowRecordError(RecordFinishFailedString);
        throw;
    }
    if (!self)
        co_return;
    Breadcrumb("record_finish: 2");
    if (dialog) {
        settings::PresetMetaPtr meta = CurrentPresetMeta();
        // The preset's name is handed over for naming the record. The advert comes after this wait
        // and so does not cover the dialog.
        auto naming = dialog->ShowDialog(meta ? meta->PresetName : std::string());
        co_await naming;
    }
    Breadcrumb("record_finish: 3");
    // With no advert shown this completes at once, else once the advert has opened.
    auto advert = services::AdMobService::Instance().ShowInterstitial("record_finish");
    co_await advert;
    Breadcrumb("record_finish: 4");
}

// Used in both directions: to the disabled colour when a take starts and back to the normal one
// when it ends. Only colours change here; the navigation handlers test _isRecording themselves.
void LaunchpadController::FadeDisabledWhileRecording(const settings::RgbaColor& color) {
    const gfx::Color to{color.r, color.g, color.b, color.a};
    for (auto& ref : DisabledWhileRecordingObjects)
        if (widgets::ColorAnimator* animator = ref.Get())
            animator->AnimateColorTo(to, DISABLED_FADE_SECONDS);
}

void LaunchpadController::ShowRecordError(const std::string& text) {
    if (ui::Text* label = RecordErrorText.Get()) {
        label->SetText(text);
        label->Object()->SetActive(true);
    }
    // The error takes the place of the status in the row, so one is hidden while the other shows.
    // A second error replaces the text and starts the time anew.
    if (scene::SceneObject* status = RecordStatus.Get())
        status->SetActive(false);
    _recordErrorUntil = Now() + RECORD_ERROR_SECONDS;
}

void LaunchpadController::HideRecordError() {
    // Returns when no error is on show, so a normal record start does not switch the status object
    // on.
    if (_recordErrorUntil < 0)
        return;
    _recordErrorUntil = -1;
    if (ui::Text* label = RecordErrorText.Get())
        label->Object()->SetActive(false);
    if (scene::SceneObject* status = RecordStatus.Get())
        status->SetActive(true);
}

// The record key is a tap on the record button, and only where a tap would reach it: not
// while a text field types or a dialog or panel covers the button.
void LaunchpadController::PressRecordKey() {
    recordings::RecordButtonAndTimer* timer = RecordButtonAndTimer.Get();
    ui::Button* button = timer ? timer->RecButton.Get() : nullptr;
    if (!button || !button->Interactable() || !button->Object()->ActiveInHierarchy() ||
        ui::EventSystem::Instance().Focused() || !ReachableByPointer(*button->Object()))
        return;
    // Goes through the button, so the key follows the same path as a tap, for the start as well as
    // the stop.
    button->Click();
}

// ------------------------------------------------------------------ navigation and settings

void LaunchpadController::OnPresetManagerBtnClick() {
    settings::PresetMetaPtr meta = CurrentPresetMeta();
    // Counted before the recording test, so presses that have no effect during a take are counted
    // as well.
    AnalyticsHelper::LAUNCHPAD_PRESET_MANAGER_BTN_PRESSED(meta ? meta->Label : std::string());
    if (_isRecording)
        return;
    if (MainSceneController* main = MainSceneController::Instance())
        main->ShowScreen<PresetListController>();
}

void LaunchpadController::OnRecordsListBtnClick() {
    AnalyticsHelper::LAUNCHPAD_RECORDS_LIST_BTN_PRESSED();
    if (_isRecording)
        return;
    if (MainSceneController* main = MainSceneController::Instance())
        main->ShowScreen<recordings::RecordsListController>();
}

void LaunchpadController::OnSettingsBtnClick() {
    core::Spawn(SettingsFlow());
}

// Mutes the instrument while the settings dialog is open and lifts the mute when it closes. During
// a recording it does nothing at all, so a take is not muted from here.
core::Task<void> LaunchpadController::SettingsFlow() {
    if (_isRecording)
        co_return;
    scene::Ref<LaunchpadController> self(this);
    if (_soundEngineController)
        _soundEngineController->SmoothMute(true);
    if (services::GDPRSettingsController* dialog = GDPRSettingsController.Get()) {
        auto shown = dialog->ShowDialog();
        co_await shown;
    }
    // A screen hidden meanwhile stays muted, as hidden screens are.
    if (self && _soundEngineController && Object()->ActiveInHierarchy())
        _soundEngineController->SmoothMute(false);
}

void LaunchpadController::OnBpmClick() {
    // The old value is compared and then raised: if BPM_TEST_TAP were 3, the taps would find 0, 1
    // and 2, and the third would go on.
    if (bpmClickCounter++ != BPM_TEST_TAP - 1)
        return;
    // Reset before the throw below, so that the next series of taps counts from zero again.
    bpmClickCounter = 0;
    // Magenta is a colour HandleBeat does not use; it lasts until the next beat report paints the
    // lamp again.
    if (ui::Image* lamp = BpmIndicator.Get())
        lamp->SetColor({1, 0, 1, 1});
    (AnalyticsHelper::TEST)();
    // A test of error reporting: the control that dispatched the tap reports it as an
    // unhandled error and the app goes on.
    throw std::runtime_error(TEST_EXCEPTION_MESSAGE);
}

}  // namespace screens
