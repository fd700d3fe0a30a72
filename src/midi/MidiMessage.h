#pragma once
// One message from a MIDI controller, as the parser hands it on: the notes, control changes
// and transport bytes the app acts on. Plain values, copied through the queue to the main
// thread.

#include <cstdint>

namespace midi {

struct MidiMessage {
    enum class Type : uint8_t { NoteOn, NoteOff, ControlChange, Clock, Start, Continue, Stop };
    Type type = Type::NoteOn;
    uint8_t channel = 0;  // 0..15; 0 for the real-time messages
    uint8_t number = 0;   // note or controller number, 0..127
    uint8_t value = 0;    // velocity or controller value, 0..127

    bool operator==(const MidiMessage&) const = default;
};

}  // namespace midi
