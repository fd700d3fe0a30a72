/*
 * BarFrames measures the bar, the constructor scales it to a quantum, and Around returns the
 * boundaries on either side of a clock frame. Each boundary is computed from its index, so
 * rounding errors never add up. No clock is kept here; the caller passes the frame.
 */
#include "engine/LaunchGrid.h"

#include <algorithm>
#include <cmath>

namespace engine {

LaunchGrid::LaunchGrid(LaunchQuantum quantum, double barFrames)
    : _quantum(quantum),
      _quantumFrames(barFrames > 0.0 ? QuantumBeats(quantum) * barFrames / 4.0 : 0.0) {}

int64_t LaunchGrid::Boundary(int64_t k) const {
    return std::llround(static_cast<double>(k) * _quantumFrames);
}

LaunchBoundaries LaunchGrid::Around(int64_t clockFrame, uint32_t lapFrames) const {
    if (!Quantised())
        return {clockFrame, clockFrame};
    const bool perLap =
        lapFrames > 0 && _quantum != LaunchQuantum::TwoBars && _quantum != LaunchQuantum::FourBars;
    if (!perLap)
        return Absolute(clockFrame);
    const int64_t lap = clockFrame / lapFrames;
    const int64_t lapStart = lap * lapFrames;
    LaunchBoundaries b = Absolute(clockFrame - lapStart);
    // A lap's last quantum ends with the lap: with a lap of 90000 and a beat of 24000, frame 80000
    // gives 72000 and 90000.
    b.next = std::min<int64_t>(b.next, lapFrames);
    return {lapStart + b.previous, lapStart + b.next};
}

LaunchBoundaries LaunchGrid::Absolute(int64_t clockFrame) const {
    int64_t k = static_cast<int64_t>(std::floor(static_cast<double>(clockFrame) / _quantumFrames));
    // The rounding of each boundary may move it across the clock frame: settle k exactly.
    while (k > 0 && Boundary(k) > clockFrame)
        --k;
    // With a quantum of 2.4, frame 2 divides to k = 0 though boundary 1 rounds to 2, so k moves
    // up.
    while (Boundary(k + 1) <= clockFrame)
        ++k;
    return {Boundary(k), Boundary(k + 1)};
}

double LaunchGrid::BarFrames(uint32_t syncLoopFrames, int sampleRate, double bpm) {
    const double tempoBar = bpm > 0.0 ? 4.0 * 60.0 * sampleRate / bpm : 0.0;
    if (tempoBar <= 0.0)
        return static_cast<double>(syncLoopFrames);
    // At 48000 Hz and 120 bpm a bar is 96000: 192100 frames hold two bars of 96050, within the 0.5
    // % allowed.
    const double bars = std::round(syncLoopFrames / tempoBar);
    if (bars >= 1.0 && std::fabs(syncLoopFrames / bars - tempoBar) <= 0.005 * tempoBar)
        return syncLoopFrames / bars;
    return tempoBar;
}

}  // namespace engine
