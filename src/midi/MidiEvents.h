#pragma once
// Where the MIDI input meets the rest of the app, on the main thread: every parsed message,
// and the state of the MIDI system (which one, why there is none, the open ports). The
// running MidiInput raises and updates them; the screens subscribe. Process-wide; a test's
// reset clears the subscribers and the state.

#include <string>
#include <vector>

#include "core/Event.h"
#include "midi/MidiMessage.h"

namespace midi {

struct MidiStatus {
    bool available = false;
    std::string system;              // "ALSA sequencer", "JACK"; empty while none
    std::string unavailableReason;   // why there is no MIDI system (empty when there is)
    std::vector<std::string> ports;  // the input ports open now, in the order they opened
};

class MidiEvents {
  public:
    // Every message of every open port, in the order each port sent them.
    static core::Event<const MidiMessage&>& Received();
    // Raised after every change of Status() (a port opened or gone, the system found or lost).
    static core::Event<>& StatusChanged();
    static const MidiStatus& Status();
    static void SetStatus(MidiStatus status);
    static void ResetForTests();
};

}  // namespace midi
