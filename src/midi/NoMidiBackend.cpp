// The build without MIDI (LOOPGRID_MIDI off): there is no MIDI system to open.

#include "midi/ClockPort.h"
#include "midi/PortBackend.h"

namespace midi {

namespace {
constexpr const char* kNoMidi = "this build has no MIDI support (LOOPGRID_MIDI off)";
}

std::unique_ptr<PortBackend> MakeSystemBackend(const std::string&) {
    throw MidiUnavailable(kNoMidi);
}

std::unique_ptr<ClockPort> MakeSystemClockPort(const std::string&, ClockShared*) {
    throw MidiUnavailable(kNoMidi);
}

}  // namespace midi
