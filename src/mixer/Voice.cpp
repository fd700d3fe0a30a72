/*
 * Passes each operation on a voice handle to the object behind System::Impl(), which receives the
 * handle and decides the outcome. The handle holds no playback state, so copies refer to the same
 * voice. The one check made here is for a missing system: a default-constructed handle answers
 * InvalidHandle at once.
 */
#include "mixer/Voice.h"

#include "mixer/Engine.h"
#include "mixer/System.h"

namespace mixer {

Result Voice::SetVolume(float volume) {
    return _system ? _system->Impl().VoiceSetVolume(*this, volume) : Result::InvalidHandle;
}
Result Voice::GetVolume(float* volume) const {
    return _system ? _system->Impl().VoiceGetVolume(*this, volume) : Result::InvalidHandle;
}
Result Voice::SetPaused(bool paused) {
    return _system ? _system->Impl().VoiceSetPaused(*this, paused) : Result::InvalidHandle;
}
Result Voice::GetPaused(bool* paused) const {
    return _system ? _system->Impl().VoiceGetPaused(*this, paused) : Result::InvalidHandle;
}
// The schedule is handed on by reference with the new value; nothing is timed or queued at this
// level.
Result Voice::SetVolumeAt(float volume, const Schedule& at) {
    return _system ? _system->Impl().VoiceSetVolumeAt(*this, volume, at) : Result::InvalidHandle;
}
Result Voice::SetPausedAt(bool paused, const Schedule& at) {
    return _system ? _system->Impl().VoiceSetPausedAt(*this, paused, at) : Result::InvalidHandle;
}
Result Voice::SetPosition(uint32_t position, TimeUnit unit) {
    return _system ? _system->Impl().VoiceSetPosition(*this, position, unit)
                   : Result::InvalidHandle;
}
Result Voice::GetPosition(uint32_t* position, TimeUnit unit) const {
    return _system ? _system->Impl().VoiceGetPosition(*this, position, unit)
                   : Result::InvalidHandle;
}
// Start and end each carry their own unit, so one may be in milliseconds and the other in PCM
// frames. Both pass through unconverted.
Result Voice::SetLoopPoints(uint32_t start, TimeUnit startUnit, uint32_t end, TimeUnit endUnit) {
    return _system ? _system->Impl().VoiceSetLoopPoints(*this, start, startUnit, end, endUnit)
                   : Result::InvalidHandle;
}
Result Voice::GetLoopPoints(uint32_t* start, TimeUnit startUnit, uint32_t* end,
                            TimeUnit endUnit) const {
    return _system ? _system->Impl().VoiceGetLoopPoints(*this, start, startUnit, end, endUnit)
                   : Result::InvalidHandle;
}
Result Voice::SetPriority(int priority) {
    return _system ? _system->Impl().VoiceSetPriority(*this, priority) : Result::InvalidHandle;
}
Result Voice::GetPriority(int* priority) const {
    return _system ? _system->Impl().VoiceGetPriority(*this, priority) : Result::InvalidHandle;
}
Result Voice::Stop() {
    return _system ? _system->Impl().VoiceStop(*this) : Result::InvalidHandle;
}
// Unlike the other getters, this one writes its output even without a system, so a caller that
// ignores the result still reads false. A null playing is tolerated on that path.
Result Voice::IsPlaying(bool* playing) const {
    if (!_system) {
        if (playing)
            *playing = false;
        return Result::InvalidHandle;
    }
    return _system->Impl().VoiceIsPlaying(*this, playing);
}

}  // namespace mixer
