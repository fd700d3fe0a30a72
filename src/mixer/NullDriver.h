#pragma once
// Real-time output without a device, paced like one: its own thread renders a buffer one
// buffer ahead of a virtual device that plays one buffer per period on the steady clock.
// A buffer that is not ready when the device reaches it is an underrun. For headless runs
// and for measuring the output path without sound hardware.

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "mixer/MixerScheduling.h"

namespace mixer {

class Mixer;

class NullDriver {
  public:
    ~NullDriver() { Stop(); }
    void Start(Mixer* mixer, int sampleRate, int bufferFrames);
    void Stop();
    bool Running() const { return _thread.joinable(); }
    // Buffers the virtual device reached before they were rendered, since Start.
    uint64_t Underruns() const { return _underruns.load(std::memory_order_relaxed); }
    // What the pacing thread got when it asked for real-time scheduling (see
    // MixerScheduling), once it has asked.
    MixerScheduling Scheduling() const {
        return MixerScheduling::Unpack(_scheduling.load(std::memory_order_acquire));
    }

  private:
    void Run();
    Mixer* _mixer = nullptr;
    int _rate = 48000;
    int _frames = 256;
    std::vector<float> _buffer;
    std::atomic<bool> _stop{false};
    std::atomic<uint64_t> _underruns{0};
    std::atomic<uint64_t> _scheduling{0};
    std::thread _thread;
};

}  // namespace mixer
