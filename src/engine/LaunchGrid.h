#pragma once
// Where quantised loop launches fall: the boundaries of a launch quantum on the beat
// clock, in frames of the sync loop's sound counted from the clock's start. The one place
// that turns a bar length in frames (which may be fractional) into boundary frames.

#include <cstdint>

#include "engine/TimingOptions.h"

namespace engine {

struct LaunchBoundaries {
    int64_t previous = 0;  // the latest boundary at or before the clock frame
    int64_t next = 0;      // the first one after it
};

class LaunchGrid {
  public:
    // barFrames: one bar in frames of the sync loop's sound (> 0).
    LaunchGrid(LaunchQuantum quantum, double barFrames);

    // False for LaunchQuantum::None (launches are not quantised).
    bool Quantised() const { return _quantumFrames > 0.0; }
    double QuantumFrames() const { return _quantumFrames; }
    // Boundary k lies at k x QuantumFrames(), rounded to the nearest frame, counted from
    // the clock's start for two and four bars. A beat, half a bar and a bar count from the
    // start of each lap of the sync loop (lapFrames; 0: from the clock's start), as the
    // beat clock does, and every lap starts on a boundary: the same grid for loops of whole
    // bars, and the beat clock's own for a loop that does not fit its preset's tempo.
    // clockFrame >= 0.
    LaunchBoundaries Around(int64_t clockFrame, uint32_t lapFrames = 0) const;

    // One bar of the sync loop, in its frames: its length divided by the whole number of
    // bars of the tempo it holds (the kits' loops are whole bars, so the grid stays on
    // their bar lines exactly); the tempo's own bar when the length is not close to a whole
    // number of bars.
    static double BarFrames(uint32_t syncLoopFrames, int sampleRate, double bpm);

  private:
    int64_t Boundary(int64_t k) const;
    LaunchBoundaries Absolute(int64_t clockFrame) const;
    LaunchQuantum _quantum;
    double _quantumFrames = 0.0;
};

}  // namespace engine
