#pragma once
// MIDI clock out: the "LoopGrid Clock" output port sends 24 clock ticks a beat of the beat
// clock that plays, Start (0xFA) with the first tick on the loops' first beat, Stop (0xFC)
// when every loop stopped, and ticks at the tempo while stopped (docs/midi.md "Clock
// out"). The launchpad publishes where the beat clock stands every frame (Publish: a few
// atomic stores); the port's client is made, and closed, on a thread of the clock's own,
// and the ticks are written inside the JACK process callback on the frame they are due.
// Off until SetEnabled(true); nothing here blocks the main thread, and the destructor
// waits for the thread a bounded time only.

#include <cstdint>
#include <memory>
#include <string>

#include "midi/ClockSchedule.h"

namespace midi {

class ClockOut {
  public:
    static constexpr const char* kPortName = "LoopGrid Clock";
    // Longest the destructor waits for the thread to close the client; after that the
    // thread is left to end on its own (a JACK server that stopped answering).
    static constexpr int kCloseWaitMs = 2000;
    // Between two tries to reach a MIDI system that is not there.
    static constexpr int kRetryMs = 1000;

    // Main thread: where the beat clock stands (atNs: the moment `beat` is heard). A start
    // (running after not running) counts a new generation. Lock-free; any thread may read.
    static void Publish(BeatAnchor anchor);
    static BeatAnchor Published();

    // api: "jack" or "auto" (a JACK server; the ALSA sequencer has no clock out yet).
    ClockOut(std::string api, bool enabled);
    ~ClockOut();
    ClockOut(const ClockOut&) = delete;
    ClockOut& operator=(const ClockOut&) = delete;

    // Main thread. On: the port is made (once; it stays while the app runs, so its
    // connections are kept) and ticks flow; off: a Stop if the loops were running, then
    // silence.
    void SetEnabled(bool enabled);
    bool Enabled() const;
    // Quitting (main thread): switched off, and waits up to kStopWaitMs for the port to
    // have sent its Stop, so a follower stops rather than losing the clock mid-bar.
    void StopForExit();
    static constexpr int kStopWaitMs = 50;
    // Whether the port is there, and why not when it is not (empty while none was tried).
    bool PortOpen() const;
    std::string Problem() const;

    // The clock of the running app, if any (set by the app; null otherwise).
    static ClockOut* Current();
    static void SetCurrent(ClockOut* clock);

    struct State;

  private:
    std::shared_ptr<State> _state;
};

}  // namespace midi
