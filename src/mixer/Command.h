#pragma once
// One main -> mixer command: a plain value carried through the SPSC queue. Pointers refer
// to objects the main thread keeps alive until the mixer has processed their removal.

#include <cstdint>

#include "mixer/Types.h"

namespace mixer {

class Dsp;
class GroupNode;
class SoundData;

enum class CommandType : uint8_t {
    VoicePlay,
    VoiceVolume,
    VoicePaused,
    VoicePosition,
    VoiceLoop,
    VoiceStop,
    GroupAttach,  // group -> parent (null: detached)
    GroupRemove,  // unlink for good, ends its voices
    GroupPitch,
    SetOutput,
    SideOutputAdd,  // group becomes a side output (GroupRemove takes it out)
    ChainInsert,
    ChainRemove,
    UnitParam,
    UnitBypass,
    UnitReset,
    UnitMetering,
    SetObserver,
    Unschedule,  // drops the waiting scheduled commands of a unit that goes away
};

struct Command {
    CommandType type{};
    bool flag = false;   // paused, bypass, metering input
    bool flag2 = false;  // looping, metering output
    uint32_t slot = 0;   // voice slot
    uint32_t generation = 0;
    int32_t index = 0;  // parameter index, chain position
    float value = 0;    // volume, pitch, parameter value
    uint32_t a = 0;     // position, loop start
    uint32_t b = 0;     // loop end
    uint64_t seq = 0;
    GroupNode* group = nullptr;
    GroupNode* group2 = nullptr;
    Dsp* dsp = nullptr;
    const SoundData* sound = nullptr;
    OutputObserver observer = nullptr;
    void* user = nullptr;
    // Scheduled (see Schedule.h): applies where voice refSlot/refGeneration reaches frame
    // at of its sound; late: tolerance in those frames.
    bool scheduled = false;
    uint32_t refSlot = 0;
    uint32_t refGeneration = 0;
    uint32_t at = 0;
    uint32_t late = 0;
};

}  // namespace mixer
