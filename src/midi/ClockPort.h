#pragma once
// The clock's port on a MIDI system (internal to the midi layer): made on the clock's
// thread; from then on the system's own thread asks the shared state for the bytes due.

#include <atomic>
#include <memory>
#include <string>

#include "midi/ClockSchedule.h"
#include "midi/PortBackend.h"

namespace midi {

// What the clock's thread, the system's callback and the main thread share.
struct ClockShared {
    std::atomic<bool> enabled{false};
    // Set by the system's callback: the server has shut the client down.
    std::atomic<bool> lost{false};
    // Set by the system's callback once a period went by switched off (its Stop sent).
    std::atomic<bool> quiet{true};
    // Only the system's callback touches these.
    ClockSchedule schedule;
    BeatAnchor lastAnchor;
};

class ClockPort {
  public:
    virtual ~ClockPort() = default;
};

// The latest anchor published (ClockOut::Publish), or the last one read when the main
// thread was writing just then; for the system's callback, lock-free.
BeatAnchor ReadClockAnchor(ClockShared& shared);

// Makes the port on the system named (throws MidiUnavailable saying why not).
std::unique_ptr<ClockPort> MakeSystemClockPort(const std::string& api, ClockShared* shared);

}  // namespace midi
