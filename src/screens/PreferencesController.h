#pragma once
// The Preferences screen of the main scene, opened from the settings panel: the audio
// output's buffer size as a choice of the offered sizes (each with the output latency it
// gives), the underruns so far, and room for the options to come. A choice applies at once
// (the output reopens; the scene and its voices play on) and is stored for the next start.
// A size fixed on the command line shows as such, and the choice is disabled.
// Below it the timing options: when a pressed loop starts, the tempo, the metronome, count-in
// and bar-locked takes; each applies to the playing kit at once and is stored. Then Link
// (tempo and phase sync, with a status line of the session kept current every frame) and
// MIDI controllers (what the input sees, how to learn a pad, MIDI clock out, the default
// map back). The sections sit on a page that scrolls.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/TimingOptions.h"
#include "midi/ClockOut.h"
#include "midi/MidiEvents.h"
#include "scene/Color.h"
#include "scene/Component.h"
#include "scene/Ref.h"
#include "ui/Button.h"
#include "ui/Slider.h"
#include "ui/Text.h"
#include "ui/Toggle.h"

namespace engine {
class SoundEngineController;
}

namespace screens {

class PreferencesController : public scene::Component {
  public:
    // The key/value store's entry the app reads for the buffer at start-up.
    static constexpr const char* kBufferFramesKey = "audio_buffer_frames";

    // Segment i offers AudioOutputControl::bufferSizes[i]; its object holds the Image
    // painted for the selection and the Texts "Frames" and "Latency".
    std::vector<scene::Ref<ui::Button>> BufferChoices;
    scene::Ref<ui::Text> BufferSummary;
    scene::Ref<ui::Text> UnderrunsText;
    // Shown only when the command line fixed the size for this run.
    scene::Ref<ui::Text> FixedNote;
    scene::Color selectedColor;
    scene::Color normalColor;
    scene::Color disabledSelectedColor;
    scene::Color selectedTextColor;
    scene::Color normalTextColor;
    scene::Color disabledTextColor;

    // Segment i offers the launch quantum i (none, beat, half bar, bar, two and four bars);
    // its object holds the Image painted for the selection and the Text "Label".
    std::vector<scene::Ref<ui::Button>> QuantumChoices;
    scene::Ref<ui::Text> TempoText;
    scene::Ref<ui::Toggle> MetronomeToggle;
    scene::Ref<ui::Slider> MetronomeVolumeSlider;
    scene::Ref<ui::Toggle> MetronomeRecordedToggle;
    scene::Ref<ui::Toggle> CountInToggle;
    scene::Ref<ui::Toggle> BarLockedToggle;
    // A line under the timing options: a refused change, or a tempo being prepared.
    scene::Ref<ui::Text> TimingStatus;

    // Link: the option, start/stop sharing (greyed while Link is off) and the session's state.
    scene::Ref<ui::Toggle> LinkToggle;
    scene::Ref<ui::Toggle> LinkStartStopToggle;
    scene::Ref<ui::Text> LinkStatus;
    // A switch's label while it can be flipped (disabledTextColor while it cannot).
    scene::Color switchTextColor;

    // MIDI controllers: the input's state, the clock switch, and the line that confirms a reset.
    scene::Ref<ui::Text> MidiStatus;
    scene::Ref<ui::Toggle> MidiClockOutToggle;
    // A take keeps lossless files beside its MP3 (a FLAC of the mix and of each channel).
    scene::Ref<ui::Toggle> RecordStemsToggle;
    scene::Ref<ui::Text> MidiNotice;

    // What the app's MIDI input sees now (the app owns the input and sets this at start-up;
    // null: no input in this run). Main thread.
    static inline std::function<midi::MidiStatus()> ReadMidiInput;
    // Whether MIDI clock out is on in this run (the app's clock; it may differ from the store
    // with --midi-clock); nullopt without a clock, and then the switch shows what is stored.
    static inline std::function<std::optional<bool>()> ReadMidiClockOut = [] {
        const midi::ClockOut* clock = midi::ClockOut::Current();
        return clock ? std::optional<bool>(clock->Enabled()) : std::nullopt;
    };
    // Told the clock switch's new state when it is flipped (stored first). By default it
    // switches the app's clock; may be null.
    std::function<void(bool)> MidiClockOutChanged = [](bool on) {
        if (midi::ClockOut* clock = midi::ClockOut::Current())
            clock->SetEnabled(on);
    };

    // The tempo steps by kTempoStepPercent of the kit's own: every whole percentage can be
    // had (140 bpm from a 125 bpm kit is 112 %); the keypad's keys step by 5 %.
    static constexpr int kTempoStepPercent = 1;

    // Applies and stores the size of segment `index`; nothing while the choice is disabled.
    void ChooseBufferSize(int index);
    // The timing options: each applies to the playing kit (if any) and is stored.
    void ChooseQuantum(int index);
    // direction -1 or +1: one step slower or faster, within the tempo's range.
    void StepTempo(int direction);
    // Reads the timing and Link switches (their listeners call it after every flip).
    void ReadTimingToggles();
    // Reads the MIDI clock switch: stores it and tells MidiClockOutChanged.
    void ReadMidiClockToggle();
    // Reads the lossless switch and stores it (the next take starts with it).
    void ReadRecordStemsToggle();
    // Stores the default MIDI map; the playing launchpad answers to it at once.
    void ResetMidiMap();
    const engine::TimingOptions& Timing() const { return _timing; }

    // Back to the launchpad screen.
    void OnXBtnClick();

    // Whether the buffer can be chosen here (an output is installed and not fixed).
    bool CanChoose() const;

  protected:
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

  private:
    void Paint();
    void PaintTiming();
    // The status line while the loops are re-stretched for a new tempo, or why a tempo
    // could not be had.
    void ShowTempoStatus();
    void ApplyTiming(const engine::TimingOptions& options);
    void ShowUnderruns(uint64_t underruns);
    void ShowLinkStatus();
    void ShowMidiStatus();
    void ApplyMidiClockOut(bool on);
    static engine::SoundEngineController* Engine();

    int _paintedFrames = -1;
    uint64_t _shownUnderruns = 0;
    engine::TimingOptions _timing;
    std::string _tempoStatus;
    uint64_t _volumeToken = 0;  // MetronomeVolumeSlider's OnValueChanged, while enabled
    bool _clockOut = false;
    std::string _linkShown;
    std::string _midiShown;
};

}  // namespace screens
