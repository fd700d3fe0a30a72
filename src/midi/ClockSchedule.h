#pragma once
// When MIDI clock bytes are due: 24 ticks a beat from a beat timeline (where the beat
// clock stands at a moment, and the tempo heard), Start on the loops' first beat with its
// first tick, Stop when every loop stopped, and ticks at the tempo while stopped. Switched
// on while the loops run, it joins on the next sixteenth: Song Position, then Continue with
// that sixteenth's tick. Plain
// arithmetic on steady-clock nanoseconds: the clock's output asks for one window of time
// after another (a JACK period) and places each event on its moment. No allocation.

#include <cstddef>
#include <cstdint>

namespace midi {

// The beat clock as the launchpad publishes it every frame (ClockOut::Publish).
struct BeatAnchor {
    bool running = false;     // loops play (the beat clock runs)
    uint64_t generation = 0;  // counts the starts: a new one is a new Start
    double beat = 0.0;        // beats since the loops started, heard at atNs
    int64_t atNs = 0;         // steady clock
    double bpm = 0.0;         // the tempo heard; 0 when there is none (no kit)
};

// One message: a real-time byte, or a song position pointer (three bytes).
struct ClockEvent {
    int64_t atNs = 0;
    uint8_t data[3] = {0, 0, 0};
    uint8_t size = 1;
};

class ClockSchedule {
  public:
    static constexpr int kTicksPerBeat = 24;
    static constexpr uint8_t kTick = 0xF8;
    static constexpr uint8_t kStart = 0xFA;
    static constexpr uint8_t kStop = 0xFC;
    static constexpr uint8_t kContinue = 0xFB;
    static constexpr uint8_t kSongPosition = 0xF2;
    static constexpr int kTicksPerSixteenth = 6;
    // A start seen this late (a frame or so) still goes out as Start with the first tick,
    // the ticks missed following at once; later than this, the clock joins mid-run.
    static constexpr int kLateStartTicks = 6;
    // Ticks further behind than this (a stall of the output, a jump of the beat clock) are
    // skipped rather than sent in one burst.
    static constexpr int kMaxLateTicks = 24;
    // Tempos outside this range count as none.
    static constexpr double kMinBpm = 10.0;
    static constexpr double kMaxBpm = 1000.0;

    // The events due in [fromNs, toNs) for the anchor, in order, at most `capacity` of them
    // (the rest come in the next window); one already due is placed at fromNs. Returns the
    // number written.
    size_t Next(const BeatAnchor& anchor, int64_t fromNs, int64_t toNs, ClockEvent* out,
                size_t capacity);
    // The clock is switched off: a Stop at `atNs` when the loops were running, and every
    // state forgotten, so switching on again starts afresh. Returns the number written.
    size_t SwitchOff(int64_t atNs, ClockEvent* out, size_t capacity);

    bool Running() const { return _running; }
    // Ticks sent since the last Start.
    int64_t TicksSinceStart() const { return _nextTick; }

    // The moment tick `k` of a run is heard on the anchor's timeline.
    static int64_t TickTime(const BeatAnchor& anchor, int64_t k);
    static bool HasTempo(const BeatAnchor& anchor) {
        return anchor.bpm >= kMinBpm && anchor.bpm <= kMaxBpm;
    }

  private:
    bool _running = false;
    bool _startSent = false;
    bool _join = false;  // joins mid-run: Song Position and Continue instead of Start
    uint64_t _generation = 0;
    int64_t _nextTick = 0;
    bool _stoppedTicking = false;  // _lastTickNs holds the last free-running tick
    int64_t _lastTickNs = 0;
};

}  // namespace midi
