#pragma once
// The MIDI options as the key/value store keeps them: whether the app sends MIDI clock
// (24 ticks a beat, Start and Stop) to the controllers and apps that follow it. Written by
// the Preferences screen; a stored value that is not 0 or 1 (an older or hand-edited store)
// is logged with its key and the default used instead.

namespace screens {

struct MidiOptions {
    bool clockOut = false;

    bool operator==(const MidiOptions&) const = default;
};

inline constexpr const char* kMidiClockOutKey = "midi_clock_out";

MidiOptions LoadMidiOptions();
// A store that cannot be written is logged (the option holds for this run all the same).
// Returns whether it was stored.
bool StoreMidiOptions(const MidiOptions& options);

}  // namespace screens
