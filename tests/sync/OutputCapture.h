#pragma once
// The mix as the output driver receives it, with the time each frame leaves the output:
// an output observer keeps every block (mono) and the block's output time stamp
// (mixer::System::BlockOutputTime, which holds the driver's latency: the null driver's
// blocks are heard one period after it wakes), so a sound found in the capture is placed
// on the steady clock exactly as the app places its own frames. The observer runs on the
// mixer thread and only copies into rings made beforehand; the main thread drains them.

#include <atomic>
#include <cstdint>
#include <deque>
#include <vector>

#include "ClickDetector.h"

namespace mixer {
class System;
}

namespace synctest {

struct HeardClick {
    bool accent = false;
    int64_t outputNs = 0;  // steady clock: when the click's first frame leaves the output
};

class OutputCapture {
  public:
    // Attaches to a running system (the null or SDL driver: the manual driver stamps no
    // output time).
    explicit OutputCapture(mixer::System& system);
    // Detaches and waits until the mixer has let go of the observer.
    ~OutputCapture();
    OutputCapture(const OutputCapture&) = delete;
    OutputCapture& operator=(const OutputCapture&) = delete;

    // Main thread: the clicks in what was captured since the last call.
    std::vector<HeardClick> Drain();
    // Pieces of output the rings had no room for (the main thread did not drain in time):
    // the capture has gaps, and what it finds is not to be trusted.
    uint64_t Dropped() const { return _dropped.load(std::memory_order_relaxed); }
    double SecondsCaptured() const { return static_cast<double>(_framesRead) / _rate; }

  private:
    struct Mark {
        uint64_t frame = 0;  // the first frame of a piece the mixer rendered
        int64_t ns = 0;      // when it leaves the output
    };
    static void Observe(void* user, const float* interleaved, int frames, int channels);
    void Push(const float* interleaved, int frames, int channels);
    int64_t TimeOf(double frame) const;

    mixer::System& _system;
    int _rate;
    // Mixer thread only.
    int64_t _blockNs = -1;
    int _offsetInBlock = 0;
    // Single producer (mixer), single consumer (main); sizes are powers of two.
    std::vector<float> _samples;
    std::vector<Mark> _marks;
    std::atomic<uint64_t> _sampleHead{0};
    std::atomic<uint64_t> _sampleTail{0};
    std::atomic<uint64_t> _markHead{0};
    std::atomic<uint64_t> _markTail{0};
    std::atomic<uint64_t> _dropped{0};
    // Main thread only.
    uint64_t _framesRead = 0;
    std::deque<Mark> _recentMarks;
    std::vector<float> _chunk;
    std::vector<ClickOnset> _onsets;
    ClickDetector _detector;
};

}  // namespace synctest
