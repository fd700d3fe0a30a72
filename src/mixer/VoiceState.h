#pragma once
// The mixer thread's state of one voice slot, and the atomics it publishes for the main
// thread (position, end of the voice).

#include <atomic>
#include <cstdint>

namespace mixer {

class GroupNode;
class SoundData;

class VoiceState {
  public:
    uint32_t generation = 0;
    bool active = false;
    const SoundData* sound = nullptr;
    GroupNode* group = nullptr;
    VoiceState* prev = nullptr;
    VoiceState* next = nullptr;
    uint64_t position = 0;  // frames, 32.32 fixed point
    uint32_t loopStart = 0;
    uint32_t loopEnd = 0;
    bool looping = false;
    bool beyondLoop = false;  // placed after the loop end: plays to the sound's end first
    bool paused = false;
    bool stopping = false;
    float volume = 1.0f;  // target
    float gain = 1.0f;    // applied at the end of the last block
    // Frames the ramp from gain to volume still runs (a change ramps across one block from
    // the frame it applies at, which may end inside a later block); 0: across the next one.
    int rampLeft = 0;
};

// Published by the mixer, read by the main thread.
struct VoiceShared {
    std::atomic<uint32_t> position{0};         // frames
    std::atomic<uint32_t> endedGeneration{0};  // generation of the latest voice that ended
};

}  // namespace mixer
