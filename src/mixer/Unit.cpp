/*
 * Forwards each call on a unit handle, with the handle itself as first argument, to the object
 * behind System::Impl(), which does the work and supplies the result. A default-constructed handle
 * has no system, so it answers InvalidHandle, or false from IsValid, without calling further. No
 * unit state is kept here, which is why handles can be copied freely.
 */
#include "mixer/Unit.h"

#include "mixer/Engine.h"
#include "mixer/System.h"

namespace mixer {

Result Unit::SetParameterFloat(int index, float value) {
    return _system ? _system->Impl().UnitSetParameter(*this, index, value) : Result::InvalidHandle;
}
Result Unit::GetParameterFloat(int index, float* value) const {
    return _system ? _system->Impl().UnitGetParameter(*this, index, value) : Result::InvalidHandle;
}
// Shares the float path, so integers above 2^24 may lose precision in the cast.
Result Unit::SetParameterInt(int index, int value) {
    return _system ? _system->Impl().UnitSetParameter(*this, index, static_cast<float>(value))
                   : Result::InvalidHandle;
}
Result Unit::GetParameterInt(int index, int* value) const {
    if (!_system)
        return Result::InvalidHandle;
    // Reads into a local first, so *value stays untouched unless the call gives Ok. A null value
    // is accepted and still returns the result code.
    float f = 0;
    const Result r = _system->Impl().UnitGetParameter(*this, index, &f);
    // The cast drops the fraction: 2.9 would read as 2.
    if (r == Result::Ok && value)
        *value = static_cast<int>(f);
    return r;
}
Result Unit::GetNumParameters(int* count) const {
    return _system ? _system->Impl().UnitNumParameters(*this, count) : Result::InvalidHandle;
}
Result Unit::GetType(UnitType* type) const {
    return _system ? _system->Impl().UnitGetType(*this, type) : Result::InvalidHandle;
}
Result Unit::SetBypass(bool bypass) {
    return _system ? _system->Impl().UnitSetBypass(*this, bypass) : Result::InvalidHandle;
}
Result Unit::SetBypassAt(bool bypass, const Schedule& at) {
    return _system ? _system->Impl().UnitSetBypassAt(*this, bypass, at) : Result::InvalidHandle;
}
Result Unit::GetBypass(bool* bypass) const {
    return _system ? _system->Impl().UnitGetBypass(*this, bypass) : Result::InvalidHandle;
}
Result Unit::Reset() {
    return _system ? _system->Impl().UnitReset(*this) : Result::InvalidHandle;
}
Result Unit::SetMeteringEnabled(bool input, bool output) {
    return _system ? _system->Impl().UnitSetMetering(*this, input, output) : Result::InvalidHandle;
}
Result Unit::GetMeteringInfo(MeterInfo* input, MeterInfo* output) const {
    return _system ? _system->Impl().UnitGetMetering(*this, input, output) : Result::InvalidHandle;
}
Result Unit::Release() {
    return _system ? _system->Impl().UnitRelease(*this) : Result::InvalidHandle;
}
bool Unit::IsValid() const {
    return _system && _system->Impl().UnitValid(*this);
}

}  // namespace mixer
