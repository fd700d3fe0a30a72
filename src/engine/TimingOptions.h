#pragma once
// The player's timing options: when a pressed loop starts, the metronome, count-in and
// bar-locked takes, and the tempo. The defaults are the app's behaviour with nothing
// changed: loops start on the next bar (or at once early in a bar), no click, recording
// from the press, the kit's own tempo. Set on an engine with
// SoundEngineController::SetTimingOptions; stored under the key/value store's keys below.

#include <cstdint>
#include <optional>
#include <string_view>

namespace engine {

// Where a pressed loop starts: at once (in phase with the others), or on the next boundary
// of one beat, half a bar, one bar (the default), two or four bars.
enum class LaunchQuantum : int32_t {
    None = 0,
    Beat = 1,
    HalfBar = 2,
    Bar = 3,
    TwoBars = 4,
    FourBars = 5
};

// The names used in settings, on the command line and in performance files: "none",
// "beat", "half-bar", "bar", "2-bars", "4-bars".
std::string_view ToString(LaunchQuantum quantum);
std::optional<LaunchQuantum> ParseLaunchQuantum(std::string_view name);
// The quantum's length in beats (0 for None; 4 beats to the bar).
double QuantumBeats(LaunchQuantum quantum);

struct TimingOptions {
    static constexpr int32_t kMinTempoPercent = 50;
    static constexpr int32_t kMaxTempoPercent = 200;

    LaunchQuantum quantum = LaunchQuantum::Bar;
    // The metronome: a click on every beat, the first of the bar accented, on a path of its
    // own to the output; recorded only when metronomeRecorded.
    bool metronome = false;
    float metronomeVolume = 0.5f;  // 0..1
    bool metronomeRecorded = false;
    // Recording waits one bar with the metronome before it starts.
    bool countIn = false;
    // A take starts on the next bar line and, when stopped, ends on the next one.
    bool barLockedRecording = false;
    // The tempo as a percentage of the kit's own (kMinTempoPercent..kMaxTempoPercent).
    int32_t tempoPercent = 100;
    // Finer, for a tempo that follows a Link session's: hundredths of a percent (9713 is
    // 97.13 %). Taken only while it rounds to tempoPercent, so a caller that changes
    // tempoPercent alone gets that whole percentage; 0 (the default): tempoPercent.
    int32_t tempoHundredths = 0;
    // Tempo and phase sync with other apps over Ableton Link (docs/sync.md).
    bool link = false;
    // With link: the session's start/stop is shared too (the loops' start and the stop of
    // every loop set it; a peer stopping the session stops every loop).
    bool linkStartStop = false;

    // The tempo asked for, in hundredths of a percent.
    int32_t TempoHundredths() const {
        if (tempoHundredths != 0 && (tempoHundredths + 50) / 100 == tempoPercent)
            return tempoHundredths;
        return tempoPercent * 100;
    }

    bool operator==(const TimingOptions&) const = default;
};

// The key/value store's entries.
inline constexpr const char* kLaunchQuantumKey = "launch_quantum";
inline constexpr const char* kMetronomeKey = "metronome";
inline constexpr const char* kMetronomeVolumeKey = "metronome_volume";
inline constexpr const char* kMetronomeRecordedKey = "metronome_recorded";
inline constexpr const char* kCountInKey = "count_in";
inline constexpr const char* kBarLockedRecordingKey = "bar_locked_recording";
inline constexpr const char* kTempoPercentKey = "tempo_percent";
inline constexpr const char* kLinkEnabledKey = "link_enabled";
inline constexpr const char* kLinkStartStopKey = "link_start_stop";

}  // namespace engine
