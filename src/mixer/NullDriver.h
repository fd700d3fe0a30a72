#pragma once
// Real-time output without a device: its own thread renders a block, then sleeps until
// that block's time has passed on the steady clock. For headless runs.

#include <atomic>
#include <thread>
#include <vector>

namespace mixer {

class Mixer;

class NullDriver {
  public:
    ~NullDriver() { Stop(); }
    void Start(Mixer* mixer, int sampleRate, int blockFrames);
    void Stop();
    bool Running() const { return _thread.joinable(); }

  private:
    void Run();
    Mixer* _mixer = nullptr;
    int _rate = 48000;
    int _frames = 256;
    std::vector<float> _buffer;
    std::atomic<bool> _stop{false};
    std::thread _thread;
};

}  // namespace mixer
