#pragma once
// Handle to an effect unit: numbered parameters (see docs/mixer.md and UnitParameters.h),
// bypass, reset and input/output metering. A unit sits in at most one group's chain.

#include <cstdint>

#include "mixer/Types.h"

namespace mixer {

class System;
struct Schedule;

class Unit {
  public:
    Unit() = default;
    // Values outside a parameter's range are clamped; int parameters accept floats
    // (rounded) and float parameters accept ints. NaN or an unknown index: InvalidParam.
    Result SetParameterFloat(int index, float value);
    Result GetParameterFloat(int index, float* value) const;
    Result SetParameterInt(int index, int value);
    Result GetParameterInt(int index, int* value) const;
    Result GetNumParameters(int* count) const;
    Result GetType(UnitType* type) const;
    Result SetBypass(bool bypass);
    Result GetBypass(bool* bypass) const;
    // Bypass from the frame where at.reference reaches at.position (Schedule.h).
    Result SetBypassAt(bool bypass, const Schedule& at);
    Result Reset();  // clears internal state (echo and flanger tails, filter memories)
    Result SetMeteringEnabled(bool input, bool output);
    // Either pointer may be null. RMS and peak per channel over the latest meter window.
    Result GetMeteringInfo(MeterInfo* input, MeterInfo* output) const;
    // Removes the unit from its chain and frees it. A group's volume stage is released
    // with its group only (InvalidParam here).
    Result Release();
    bool IsValid() const;

    bool operator==(const Unit&) const = default;

  private:
    friend class System;
    friend class Engine;
    Unit(System* system, uint32_t index, uint32_t generation)
        : _system(system), _index(index), _generation(generation) {}
    System* _system = nullptr;
    uint32_t _index = 0;
    uint32_t _generation = 0;
};

}  // namespace mixer
