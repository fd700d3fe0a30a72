#pragma once
// The launchpad screen, the main screen of MainScene: turns the preset carried by the
// scene's Intent into a playing instrument. It instantiates the preset's pad grid, owns
// the scene's one sound engine (8 mixer channels of 6 slots at the preset's tempo), feeds
// it every pad's sample, paints the pads from the engine's events, wires the channel and
// master sliders to the engine and, while shown, draws the level meters, the loop progress
// bars and the beat lamp. It also owns the effect switch (effect pads shown in place of
// the sound pads they cover), desktop play from the keyboard and from MIDI controllers
// (docs/midi.md), and the flows that reach
// beyond the instrument: recording (the record button's start and the save flow after a
// stop), the buttons to the catalogue and the records list (refused while recording), the
// settings button, and a tap-counter on the tempo label that tests error reporting.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "content/ResourceProvider.h"
#include "core/Event.h"
#include "core/Task.h"
#include "engine/EngineTypes.h"
#include "midi/MidiMessage.h"
#include "presets/SoundEngineHost.h"
#include "recordings/RecordButtonAndTimer.h"
#include "recordings/RecordSaveDialogController.h"
#include "scene/Ref.h"
#include "scene/SceneObject.h"
#include "screens/MidiMap.h"
#include "services/GDPRSettingsController.h"
#include "settings/PresetMeta.h"
#include "settings/RgbaColor.h"
#include "ui/Image.h"
#include "ui/Slider.h"
#include "ui/Text.h"
#include "widgets/ColorAnimator.h"

namespace engine {
class SoundEngineController;
}
namespace presets {
class LoopPadAsset;
class PadAsset;
class PresetAsset;
class SoundPadAsset;
}  // namespace presets

namespace screens {

class LaunchpadController : public presets::SoundEngineHost {
  public:
    // The engine's fixed size, whatever the preset.
    static constexpr int kChannels = 8;
    static constexpr int kRows = 6;
    static constexpr int kSlots = kChannels * kRows;

    // Settings of the screen object.
    scene::Ref<ui::Image> BpmIndicator;
    std::vector<scene::Ref<ui::Slider>> ChannelVolumeIndicators;
    scene::Ref<scene::SceneObject> VolumeMixer;
    scene::Ref<scene::SceneObject> FilterMixer;
    scene::Ref<ui::Slider> MasterVolumeSlider;
    scene::Ref<ui::Text> PresetNameLabel;
    scene::Ref<ui::Text> BpmLabel;
    scene::Ref<scene::SceneObject> PadsPanelHolder;
    float ChannelVolumesLerpingLevel = 0.1f;
    // Whether the effect pads are shown in place of the sound pads they cover; changes
    // only through SetFxActive.
    bool FxActive = false;

    // Recording, navigation and settings (settings of the screen object).
    scene::Ref<recordings::RecordButtonAndTimer> RecordButtonAndTimer;
    scene::Ref<recordings::RecordSaveDialogController> RecordSaveDialogController;
    // Controls greyed while a recording runs (the navigation and settings buttons).
    std::vector<scene::Ref<widgets::ColorAnimator>> DisabledWhileRecordingObjects;
    // The consent settings dialog the settings button opens, with the sound muted while it
    // is open.
    scene::Ref<services::GDPRSettingsController> GDPRSettingsController;
    // Where the transport row says that a recording could not start or be finished (shown
    // in place of RecordStatus for RECORD_ERROR_SECONDS), and what it says.
    scene::Ref<ui::Text> RecordErrorText;
    scene::Ref<scene::SceneObject> RecordStatus;
    std::string RecordStartFailedString = "Can't record: storage not writable";
    std::string RecordFinishFailedString = "The recording could not be finished";

    // The Link indicator, shown while Link is on: "LINK" and the peer count, in
    // linkPeersColor with peers, linkAloneColor without, linkProblemColor while Link cannot
    // find peers (LinkProblem). HiddenWhileLinkShown makes room for it.
    scene::Ref<ui::Image> LinkIndicator;
    scene::Ref<ui::Text> LinkIndicatorText;
    scene::Ref<scene::SceneObject> HiddenWhileLinkShown;
    scene::Color linkPeersColor;
    scene::Color linkAloneColor;
    scene::Color linkProblemColor;
    scene::Color linkTextColor;
    scene::Color linkMutedTextColor;
    scene::Color linkProblemTextColor;
    // How often the indicator asks whether Link has a problem (a text to build).
    static constexpr double LINK_PROBLEM_POLL_SECONDS = 0.5;

    // How long a greyed control takes to fade, either way.
    static constexpr float DISABLED_FADE_SECONDS = 1.0f;
    static constexpr double RECORD_ERROR_SECONDS = 6.0;
    // The keyboard's record key (SDL key name): a tap on the record button.
    static constexpr const char* RECORD_KEY = "F1";
    // The keypad's + and - step the tempo (SDL key names; the main block's - and = are pads
    // 40 and 44), by TEMPO_STEP_PERCENT of the kit's tempo within the engine's range.
    static constexpr const char* TEMPO_UP_KEY = "Keypad +";
    static constexpr const char* TEMPO_DOWN_KEY = "Keypad -";
    static constexpr int32_t TEMPO_STEP_PERCENT = 5;
    // Held with a pad (a finger, the mouse or the pad's key), the MIDI learn key makes the
    // next note or control change that pad's; pressed alone it ends learning (SDL key name).
    static constexpr const char* MIDI_LEARN_KEY = "F2";
    // Pointer ids of MIDI holds: kMidiPointerBase - n for note n, - (128 + c) for control c,
    // so two notes on one pad hold it as two fingers would.
    static constexpr int kMidiPointerBase = -2000;
    // The tap on the tempo label that raises the test error, and its message.
    static constexpr int32_t BPM_TEST_TAP = 15;
    static constexpr const char* TEST_EXCEPTION_MESSAGE = "TEST exception";

    LaunchpadController();
    ~LaunchpadController() override;

    // The engine (null until start-up has created it).
    engine::SoundEngineController* GetSoundEngineController() const override {
        return _soundEngineController.get();
    }
    void SetSoundEngineController(std::unique_ptr<engine::SoundEngineController> engine);

    // Called by the main scene every frame, whichever screen is shown: ticks the engine and
    // publishes the beat clock for MIDI clock out.
    void MainSceneUpdate();

    // The per-frame work while the screen is shown (Update): meters and progress bars.
    // Allocates nothing.
    void UpdateMetersAndProgress();

    // The effect switch: shows the effect pads (true) or the sound pads they cover (false).
    void SetFxActive(bool active);
    // Change hook of FxActive (both values ignored).
    void OnValueChanged(bool oldValue, bool newValue);

    // The top bar's buttons. The catalogue and records-list buttons log their event and,
    // unless a recording runs, show their screen.
    void OnPresetManagerBtnClick();
    void OnRecordsListBtnClick();
    // Nothing while recording; otherwise mutes the sound, opens the consent settings dialog
    // and unmutes once it is closed. Returns at once.
    void OnSettingsBtnClick();
    // A tap on the tempo label: every 15th turns the beat lamp magenta, sends the test
    // event and raises "TEST exception" out of the handler (reported as unhandled).
    void OnBpmClick();

    // One tempo step up (+1) or down (-1) from the tempo asked for last; at the ends of the
    // range the tempo stays and the label says so.
    void StepTempo(int direction);
    // What the tempo label shows: "bpm 125", "bpm 131.3 40%" while the loops are stretched
    // to it, "bpm 250 max" / "bpm 62.5 min" at the ends of the range.
    std::string TempoLabelText() const;
    // What the Link indicator shows now.
    struct LinkIndicatorState {
        bool shown = false;
        size_t peers = 0;
        bool problem = false;
        bool operator==(const LinkIndicatorState&) const = default;
    };
    LinkIndicatorState ShownLinkIndicator() const { return _linkShown; }

    // MIDI: a message from a controller (MidiEvents::Received while the screen is shown).
    // A note plays its pad as a tap does: a loop pad toggles on the note's start, a one-shot
    // pad and an effect pad are held until the note ends; a pad hidden by the effect switch
    // plays too (a controller has a button for every pad). A control change moves its
    // slider, which sets the engine as a drag would; one bound to a pad presses it at 64 and
    // above and lets it go below.
    void OnMidi(const midi::MidiMessage& message);
    // Learn mode: the next note on or control change binds to the target (in place of the
    // target's old binding and of what the number played) and the map is stored.
    void StartMidiLearn(const MidiTarget& target);
    void CancelMidiLearn();
    std::optional<MidiTarget> MidiLearnTarget() const { return _midiLearn; }
    const MidiMap& GetMidiMap() const { return _midiMap; }
    // Replaces the map and stores it.
    void SetMidiMap(MidiMap map);

    bool IsRecording() const { return _isRecording; }
    // The beat clock as the status line shows it: the bar since the loops started (1 on,
    // 0 while stopped) and the beat in it (0..3, -1 while stopped), from OnBeat.
    int ClockBar() const { return _clockBar; }
    int ClockBeat() const { return _clockBeat; }
    // The name of the kit the screen plays (empty before start-up has read it).
    std::string KitName() const;
    // The save flow after the last stop (empty until a recording has finished).
    const core::Task<void>& RecordFinishedTask() const { return _recordFinished; }

    // Run-time state, readable for tests and diagnostics.
    presets::PresetAsset* GetPresetAsset() const { return _presetAsset.Get(); }
    const std::vector<presets::PadAsset*>& Pads() const { return _pads; }
    const std::vector<presets::SoundPadAsset*>& SoundPads() const { return _soundpads; }
    const std::vector<presets::LoopPadAsset*>& PlayingLoopPads() const { return _playingLoopPads; }
    const std::vector<content::BytesPtr>& LoadedData() const { return _loadedData; }
    // The start-up flow (done once the grid is built and the sample loads are started).
    const core::Task<void>& StartUpTask() const { return _startUp; }

  protected:
    void Awake() override;
    void OnEnable() override;
    void Start() override;
    void Update() override;
    void OnDisable() override;
    void OnDestroy() override;

  private:
    core::Task<void> StartUp();
    void InitMixers();
    void InitPadAssetRefs();
    void LoadSounds();
    core::Task<void> LoadSound(size_t index, std::string key);
    void HandlePadStateChanged(int id, engine::PadState state);
    void HandleLoopStateChanged(int id, engine::LoopState state);
    void HandleBeat(int beat);
    void RemovePlaying(presets::LoopPadAsset* pad);

    void SetKeyHints();
    void OnKey(const std::string& name, bool down);
    void ReleaseHeldKeys();
    void PressMidiLearnKey();
    void PublishBeatClock();
    presets::PadAsset* MidiPad(const MidiTarget& target) const;
    void PressMidi(int hold, const MidiTarget& target);
    void ReleaseMidi(int hold);
    void ReleaseMidiHolds();
    void MoveMidiControl(const MidiTarget& target, int value);
    bool LearnFrom(const midi::MidiMessage& message);
    static bool ReachableByPointer(const scene::SceneObject& object);

    void SubscribeRecordButton();
    void HandleRecordStarted();
    bool OfferFirstRecordTutorial();
    core::Task<void> RecordAfterTutorial();
    core::Task<void> RecordFinished();
    core::Task<void> SettingsFlow();
    void FadeDisabledWhileRecording(const settings::RgbaColor& color);
    void ShowRecordError(const std::string& text);
    void HideRecordError();
    void PressRecordKey();
    settings::PresetMetaPtr CurrentPresetMeta() const;

    scene::Ref<presets::PresetAsset> _presetAsset;
    std::vector<scene::Ref<ui::Slider>> _volumeMixerSliders;
    std::vector<scene::Ref<ui::Slider>> _filterMixerSliders;
    std::unique_ptr<engine::SoundEngineController> _soundEngineController;
    std::vector<content::BytesPtr> _loadedData;
    std::vector<presets::PadAsset*> _pads;
    std::vector<presets::SoundPadAsset*> _soundpads;
    std::vector<presets::LoopPadAsset*> _playingLoopPads;
    // Waiting pads: their bar counts down to the launch.
    std::vector<presets::LoopPadAsset*> _waitingLoopPads;

    core::Task<void> _startUp;
    struct SliderHook {
        scene::Ref<ui::Slider> slider;
        core::Event<float>::Token token;
    };
    std::vector<SliderHook> _sliderHooks;
    bool _keysSubscribed = false;
    core::Event<const std::string&, bool>::Token _keyToken{};
    // Keys held down and the pad each one pressed, so the release reaches that pad.
    std::map<std::string, scene::Ref<presets::PadAsset>> _heldKeys;
    // MIDI: the map, the target being learned, the pads held by notes (key: the note) or by
    // control changes (key: 128 + the controller).
    MidiMap _midiMap = MidiMap::Default();
    std::optional<MidiTarget> _midiLearn;
    std::map<int, scene::Ref<presets::PadAsset>> _midiHeld;
    bool _midiSubscribed = false;
    core::Event<const midi::MidiMessage&>::Token _midiToken{};

    // The preset start-up read from the Intent (names the recording when the grid's own
    // entry cannot be resolved).
    settings::PresetMetaPtr _presetMeta;
    bool _isRecording = false;
    int _clockBar = 0;
    int _clockBeat = -1;
    int32_t bpmClickCounter = 0;
    // The tempo label's state as last drawn (percent asked for, stretch progress in
    // percent or -1, the end of the range reached: -1, 0, 1): redrawn only on a change.
    struct TempoLabelState {
        int32_t tempo = 100;
        int32_t progress = -1;
        int32_t end = 0;
        bool operator==(const TempoLabelState&) const = default;
    };
    TempoLabelState TempoLabel() const;
    void UpdateTempoLabel();
    TempoLabelState _tempoLabelShown;
    void UpdateLinkIndicator();
    LinkIndicatorState _linkShown;
    bool _linkPainted = false;
    bool _linkProblem = false;
    double _linkProblemAt = -1;
    int32_t _tempoAtEnd = 0;
    bool _recordButtonSubscribed = false;
    core::Event<>::Token _recordStartedToken{};
    core::Event<>::Token _recordFinishedToken{};
    core::Task<void> _recordFinished;
    // Frame-clock time until which RecordErrorText shows (negative: not shown).
    double _recordErrorUntil = -1;
};

}  // namespace screens
