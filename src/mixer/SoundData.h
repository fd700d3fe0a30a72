#pragma once
// A sound's decoded samples (16-bit interleaved, 1 or 2 channels) and its open state. The
// worker that decodes it publishes the state last; the mixer reads the samples only after
// the main thread saw Ready.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "mixer/Types.h"

namespace mixer {

class SoundData {
  public:
    std::atomic<OpenState> state{OpenState::Loading};
    int sampleRate = 0;
    int channels = 0;
    size_t frames = 0;
    std::vector<int16_t> samples;
    std::vector<uint8_t> encoded;  // the file while it waits for its decode

    // Worker or main thread, before publishing Ready: checks and adopts decoded PCM.
    bool Adopt(std::vector<int16_t>&& pcm, int rate, int channelCount);
};

}  // namespace mixer
