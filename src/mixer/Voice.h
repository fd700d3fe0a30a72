#pragma once
// Handle to one playing instance of a sound on a group. Stale once the voice ended, was
// stopped or was stolen for a newer voice: every call then answers InvalidHandle and does
// nothing.

#include <cstdint>

#include "mixer/Types.h"

namespace mixer {

class System;
struct Schedule;

class Voice {
  public:
    Voice() = default;
    Result SetVolume(float volume);  // linear gain, ramped within the next block
    Result GetVolume(float* volume) const;
    Result SetPaused(bool paused);
    Result GetPaused(bool* paused) const;
    // The same changes at the frame where at.reference reaches at.position (Schedule.h);
    // GetVolume and GetPaused answer the new value at once. InvalidHandle for a stale
    // reference, InvalidParam for a position past the reference's sound.
    Result SetVolumeAt(float volume, const Schedule& at);
    Result SetPausedAt(bool paused, const Schedule& at);
    Result SetPosition(uint32_t position, TimeUnit unit);
    Result GetPosition(uint32_t* position, TimeUnit unit) const;
    // Loop region, both ends inclusive, within the sound; applies to looping sounds.
    Result SetLoopPoints(uint32_t start, TimeUnit startUnit, uint32_t end, TimeUnit endUnit);
    Result GetLoopPoints(uint32_t* start, TimeUnit startUnit, uint32_t* end,
                         TimeUnit endUnit) const;
    // 0 (most important) .. 256 (least); a new voice has kDefaultVoicePriority. Decides
    // which voice is stolen when every voice slot is busy (see Types.h).
    Result SetPriority(int priority);
    Result GetPriority(int* priority) const;
    Result Stop();  // fades out within the next block; the handle is stale at once
    // *playing is false (also on error) once the voice ended, was stopped or stolen.
    Result IsPlaying(bool* playing) const;

    bool operator==(const Voice&) const = default;

  private:
    friend class System;
    friend class Engine;
    Voice(System* system, uint32_t index, uint32_t generation)
        : _system(system), _index(index), _generation(generation) {}
    System* _system = nullptr;
    uint32_t _index = 0;
    uint32_t _generation = 0;
};

}  // namespace mixer
