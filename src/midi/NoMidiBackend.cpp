// The build without MIDI (LOOPGRID_MIDI off): there is no MIDI system to open.

#include "midi/PortBackend.h"

namespace midi {

std::unique_ptr<PortBackend> MakeSystemBackend(const std::string&) {
    throw MidiUnavailable("this build has no MIDI support (LOOPGRID_MIDI off)");
}

}  // namespace midi
