/*
 * Forwards each call on a group handle to the engine behind its system, passing the handle itself
 * so the engine can look the group up. The handle holds no group state, and the engine's result is
 * returned unchanged.
 */
#include "mixer/Group.h"

#include "mixer/Engine.h"
#include "mixer/System.h"

namespace mixer {

// The same guard opens the calls below: a default handle has a null _system, so it yields
// InvalidHandle before anything is dereferenced.
Result Group::SetVolume(float volume) {
    return _system ? _system->Impl().GroupSetVolume(*this, volume) : Result::InvalidHandle;
}
Result Group::GetVolume(float* volume) const {
    return _system ? _system->Impl().GroupGetVolume(*this, volume) : Result::InvalidHandle;
}
Result Group::SetPitch(float pitch) {
    return _system ? _system->Impl().GroupSetPitch(*this, pitch) : Result::InvalidHandle;
}
Result Group::GetPitch(float* pitch) const {
    return _system ? _system->Impl().GroupGetPitch(*this, pitch) : Result::InvalidHandle;
}
// The flag is left unnamed because both values lead to the same call.
Result Group::AddGroup(Group child, bool /*propagateClock*/) {
    return _system ? _system->Impl().GroupAddGroup(*this, child) : Result::InvalidHandle;
}
Result Group::GetUnit(int position, Unit* unit) const {
    return _system ? _system->Impl().GroupGetUnit(*this, position, unit) : Result::InvalidHandle;
}
Result Group::AddUnit(int position, Unit unit) {
    return _system ? _system->Impl().GroupAddUnit(*this, position, unit) : Result::InvalidHandle;
}
Result Group::RemoveUnit(Unit unit) {
    return _system ? _system->Impl().GroupRemoveUnit(*this, unit) : Result::InvalidHandle;
}
Result Group::GetNumUnits(int* count) const {
    return _system ? _system->Impl().GroupNumUnits(*this, count) : Result::InvalidHandle;
}
Result Group::GetName(const char** name) const {
    return _system ? _system->Impl().GroupName(*this, name) : Result::InvalidHandle;
}
Result Group::GetParent(Group* parent) const {
    return _system ? _system->Impl().GroupParent(*this, parent) : Result::InvalidHandle;
}
Result Group::Release() {
    return _system ? _system->Impl().GroupRelease(*this) : Result::InvalidHandle;
}
// Short-circuiting makes a default handle report false without asking an engine.
bool Group::IsValid() const {
    return _system && _system->Impl().GroupValid(*this);
}

}  // namespace mixer
