/*
 * Forwards each call on a sound handle to the engine of the system that made it, passing the
 * handle itself for lookup. A default handle has no system and is answered here, leaving output
 * arguments untouched. The system pointer does not own, so a handle must not be used after its
 * System is destroyed.
 */
#include "mixer/Sound.h"

#include "mixer/Engine.h"
#include "mixer/System.h"

namespace mixer {

Result Sound::GetOpenState(OpenState* state) const {
    return _system ? _system->Impl().SoundOpenState(*this, state) : Result::InvalidHandle;
}
Result Sound::GetLength(uint32_t* length, TimeUnit unit) const {
    return _system ? _system->Impl().SoundLength(*this, length, unit) : Result::InvalidHandle;
}
Result Sound::GetFormat(int* sampleRate, int* channels) const {
    return _system ? _system->Impl().SoundFormat(*this, sampleRate, channels)
                   : Result::InvalidHandle;
}
Result Sound::IsLooping(bool* looping) const {
    return _system ? _system->Impl().SoundLooping(*this, looping) : Result::InvalidHandle;
}
Result Sound::GetPcm(SoundPcm* pcm) const {
    return _system ? _system->Impl().SoundSamples(*this, pcm) : Result::InvalidHandle;
}
Result Sound::Release() {
    return _system ? _system->Impl().SoundRelease(*this) : Result::InvalidHandle;
}
bool Sound::IsValid() const {
    return _system && _system->Impl().SoundValid(*this);
}

}  // namespace mixer
