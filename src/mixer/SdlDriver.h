#pragma once
// Output through the default SDL2 audio device: the mixer renders inside the device
// callback, in 32-bit float stereo at the rate and buffer size the device grants. SDL2
// reports neither underruns nor output times: a callback that comes more than a buffer
// later than the one before is counted as an underrun (the device ran dry), and a
// buffer's first frame is taken to leave one buffer after its callback starts.

#include <atomic>
#include <cstdint>
#include <string>

#include "mixer/MixerScheduling.h"

namespace mixer {

class Mixer;

class SdlDriver {
  public:
    ~SdlDriver() { Close(); }
    // Opens the device paused. False (with a reason) if there is none.
    bool Open(Mixer* mixer, int wantRate, int bufferFrames, int* grantedRate, std::string* error);
    void Resume();
    void Close();
    bool IsOpen() const { return _device != 0; }
    int BufferFrames() const { return _bufferFrames; }
    uint64_t Underruns() const { return _underruns.load(std::memory_order_relaxed); }
    // What the device's thread got when it asked for real-time scheduling in its first
    // callback (see MixerScheduling), once it has.
    MixerScheduling Scheduling() const {
        return MixerScheduling::Unpack(_scheduling.load(std::memory_order_acquire));
    }

  private:
    static void Callback(void* user, uint8_t* stream, int len);
    Mixer* _mixer = nullptr;
    uint32_t _device = 0;
    bool _initialisedAudio = false;
    int _bufferFrames = 0;
    int64_t _periodNs = 0;
    int64_t _lastCallbackNs = 0;  // mixer thread only
    std::atomic<uint64_t> _underruns{0};
    std::atomic<uint64_t> _scheduling{0};
    bool _asked = false;  // mixer thread only, after Open
};

}  // namespace mixer
