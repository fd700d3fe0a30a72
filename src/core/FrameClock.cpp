/*
 * Keeps frame time as whole nanoseconds since the last mode switch, taken from a fixed step in
 * virtual mode or from the steady clock in real mode. BeginFrame moves the frame values on once
 * per frame; NowNs and WallNow read them in virtual mode and the live clocks otherwise.
 */
#include "core/FrameClock.h"

#include <cmath>

namespace core {

FrameClock& FrameClock::Instance() {
    // Never deleted, so code that runs during static destruction can still read the clock.
    static FrameClock* clock = new FrameClock();
    return *clock;
}

FrameClock::FrameClock() {
    SetReal();
}

void FrameClock::SetVirtual(double stepSeconds) {
    _virtual = true;
    // Rounded to whole nanoseconds: 1/60 s becomes 16666667.
    _stepNs = static_cast<int64_t>(std::llround(stepSeconds * 1e9));
    // At least 1 ns, so that virtual time moves forward with each frame.
    if (_stepNs <= 0)
        _stepNs = 1;
    _frameCount = 0;
    _frameTimeNs = 0;
    _deltaNs = 0;
    _steadyStart = std::chrono::steady_clock::now();
    _wallStart = std::chrono::system_clock::now();
}

void FrameClock::SetReal() {
    _virtual = false;
    _frameCount = 0;
    _frameTimeNs = 0;
    _deltaNs = 0;
    _steadyStart = std::chrono::steady_clock::now();
    _wallStart = std::chrono::system_clock::now();
}

void FrameClock::BeginFrame() {
    int64_t next;
    if (_virtual) {
        next = _frameTimeNs + _stepNs;
    } else {
        next = std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now() - _steadyStart)
                   .count();
    }
    // The delta needs the previous frame's time, so it is taken before that is overwritten.
    _deltaNs = next - _frameTimeNs;
    _frameTimeNs = next;
    ++_frameCount;
}

int64_t FrameClock::NowNs() const {
    // Virtual time stands still within a frame: repeated calls agree until the next BeginFrame.
    if (_virtual)
        return _frameTimeNs;
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() -
                                                                _steadyStart)
        .count();
}

std::chrono::system_clock::time_point FrameClock::WallNow() const {
    if (!_virtual)
        return std::chrono::system_clock::now();
    // Counts from the wall time saved at the mode switch, so after 60 steps of 1/60 s it reads
    // about one second later, however long the run really took.
    return _wallStart + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                            std::chrono::nanoseconds(_frameTimeNs));
}

}  // namespace core
