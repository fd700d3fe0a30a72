#pragma once
// Output through the default SDL2 audio device: the mixer renders inside the device
// callback, in 32-bit float stereo at the rate the device grants.

#include <cstdint>
#include <string>

namespace mixer {

class Mixer;

class SdlDriver {
  public:
    ~SdlDriver() { Close(); }
    // Opens the device paused. False (with a reason) if there is none.
    bool Open(Mixer* mixer, int wantRate, int blockFrames, int* grantedRate, std::string* error);
    void Resume();
    void Close();
    bool IsOpen() const { return _device != 0; }

  private:
    static void Callback(void* user, uint8_t* stream, int len);
    Mixer* _mixer = nullptr;
    uint32_t _device = 0;
    bool _initialisedAudio = false;
};

}  // namespace mixer
