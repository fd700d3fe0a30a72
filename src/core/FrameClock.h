#pragma once
// The one clock of the process: frame count, frame delta, time since start and wall-clock
// "now". In virtual mode each frame advances a fixed step, so runs are deterministic and
// faster than real time; the timers behind Delay and Wait read this clock too.

#include <chrono>
#include <cstdint>

namespace core {

class FrameClock {
  public:
    static FrameClock& Instance();

    // Switches to virtual time with a fixed step per frame (default 1/60 s) and restarts
    // the clock at zero.
    void SetVirtual(double stepSeconds = 1.0 / 60.0);
    // Switches to real (steady) time and restarts the clock at zero.
    void SetReal();
    bool IsVirtual() const { return _virtual; }
    double VirtualStep() const { return static_cast<double>(_stepNs) * 1e-9; }

    // Starts a new frame: advances virtual time by one step, or samples the steady clock.
    void BeginFrame();

    uint64_t FrameCount() const { return _frameCount; }
    // Seconds between the start of the previous frame and this one.
    double FrameDelta() const { return static_cast<double>(_deltaNs) * 1e-9; }
    // Seconds since the clock started, as of the start of this frame.
    double TimeSinceStart() const { return static_cast<double>(_frameTimeNs) * 1e-9; }
    // Monotonic nanoseconds since start: frame time in virtual mode, live in real mode.
    int64_t NowNs() const;
    int64_t NowMs() const { return NowNs() / 1000000; }
    // Wall-clock now; in virtual mode the start wall time plus virtual elapsed time.
    std::chrono::system_clock::time_point WallNow() const;

  private:
    FrameClock();
    bool _virtual = false;
    int64_t _stepNs = 16666667;
    uint64_t _frameCount = 0;
    int64_t _frameTimeNs = 0;
    int64_t _deltaNs = 0;
    std::chrono::steady_clock::time_point _steadyStart;
    std::chrono::system_clock::time_point _wallStart;
};

}  // namespace core
