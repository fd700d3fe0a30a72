#pragma once
// Handle to a sound: a whole file decoded in the background into 16-bit PCM held by the
// mixer. Copyable value; a released handle (or a default one) answers InvalidHandle.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "mixer/Types.h"

namespace mixer {

class System;

// A ready sound's decoded samples, shared with the mixer: 16-bit interleaved, `frames` x
// `channels`. They never change once decoded, so a worker may read them while the sound
// plays; holding `samples` keeps them alive after the sound is released.
struct SoundPcm {
    std::shared_ptr<const int16_t> samples;
    size_t frames = 0;
    int channels = 0;
    int sampleRate = 0;
};

class Sound {
  public:
    Sound() = default;
    Result GetOpenState(OpenState* state) const;
    // Exact length in PCM frames or milliseconds (truncated). NotReady while loading,
    // Failed if opening failed.
    Result GetLength(uint32_t* length, TimeUnit unit) const;
    // Additions: the decoded format (NotReady while loading).
    Result GetFormat(int* sampleRate, int* channels) const;
    Result IsLooping(bool* looping) const;
    // Addition: the decoded samples (NotReady while loading, Failed after an error).
    Result GetPcm(SoundPcm* pcm) const;
    // Stops every voice of the sound and frees it once the mixer has let go of it.
    Result Release();
    bool IsValid() const;

    bool operator==(const Sound&) const = default;

  private:
    friend class System;

    friend class Engine;
    Sound(System* system, uint32_t index, uint32_t generation)
        : _system(system), _index(index), _generation(generation) {}
    System* _system = nullptr;
    uint32_t _index = 0;
    uint32_t _generation = 0;
};

}  // namespace mixer
