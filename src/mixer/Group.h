#pragma once
// Handle to a group: sums its voices and child groups, runs the sum through its chain of
// units (position 0 nearest the output; a new group holds only its volume stage there)
// and feeds its parent. Pitch multiplies the playback rate of every voice below it.

#include <cstdint>

#include "mixer/Types.h"
#include "mixer/Unit.h"

namespace mixer {

class System;

class Group {
  public:
    Group() = default;
    Result SetVolume(float volume);  // linear gain of the volume stage, ramped within a block
    Result GetVolume(float* volume) const;
    Result SetPitch(float pitch);  // playback-rate multiplier, > 0
    Result GetPitch(float* pitch) const;
    // Moves child below this group. propagateClock is accepted for compatibility: a child
    // always follows its parents' pitch and pause.
    Result AddGroup(Group child, bool propagateClock = true);
    Result GetUnit(int position, Unit* unit) const;  // 0 = nearest the output
    Result AddUnit(int position, Unit unit);         // insert; 0 = downstream of everything
    Result RemoveUnit(Unit unit);                    // takes a unit out of the chain
    Result GetNumUnits(int* count) const;
    Result GetName(const char** name) const;  // valid while the group lives
    Result GetParent(Group* parent) const;    // default handle for a root
    // Stops its voices, hands its child groups to its parent, takes its units out of the
    // chain (they stay valid) and frees the group with its volume stage. The system's
    // master and the output group cannot be released (InvalidParam).
    Result Release();
    bool IsValid() const;

    bool operator==(const Group&) const = default;

  private:
    friend class System;
    friend class Engine;
    Group(System* system, uint32_t index, uint32_t generation)
        : _system(system), _index(index), _generation(generation) {}
    System* _system = nullptr;
    uint32_t _index = 0;
    uint32_t _generation = 0;
};

}  // namespace mixer
