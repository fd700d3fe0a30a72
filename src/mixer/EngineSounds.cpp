// Sounds of the main thread's side: created from Ogg Vorbis bytes (decoded on a worker) or
// from PCM, queried, and released once no voice plays them.

#include "mixer/Engine.h"

#include <exception>
#include <memory>
#include <utility>

#include "codec/OggVorbisDecoder.h"
#include "core/WorkerPool.h"
#include "mixer/Dsp.h"
#include "mixer/GroupNode.h"
#include "mixer/SoundData.h"

namespace mixer {

// Hands out a released slot if there is one, else a new one. Only alive is set here; the caller
// must fill in looping and data before the handle is used.
int Engine::NewSoundSlot() {
    int i;
    if (!_freeSounds.empty()) {
        i = _freeSounds.back();
        _freeSounds.pop_back();
    } else {
        i = static_cast<int>(_sounds.size());
        _sounds.emplace_back();
    }
    _sounds[static_cast<size_t>(i)].alive = true;
    return i;
}

// Returns at once and leaves the decoding to a worker. Ok therefore says nothing about the bytes:
// data that cannot be decoded shows up later as OpenState::Error.
Result Engine::CreateSound(std::vector<uint8_t>&& bytes, bool looping, Sound* sound) {
    if (!sound)
        return Result::InvalidParam;
    *sound = Sound();
    const int i = NewSoundSlot();
    SoundRec& rec = _sounds[static_cast<size_t>(i)];
    rec.looping = looping;
    rec.data = std::make_shared<SoundData>();
    rec.data->encoded = std::move(bytes);
    // The job holds its own reference and touches nothing of the engine, so the sound can be
    // released while decoding is still running.
    std::shared_ptr<SoundData> data = rec.data;
    core::WorkerPool::Instance().Submit([data] {
        // Starting from Error means that only a successful Adopt leads to Ready; a refused buffer
        // and a decoder exception both end as Error.
        OpenState state = OpenState::Error;
        try {
            codec::PcmBuffer pcm =
                codec::DecodeOggVorbis(data->encoded.data(), data->encoded.size());
            if (data->Adopt(std::move(pcm.samples), pcm.sampleRate, pcm.channels))
                state = OpenState::Ready;
        } catch (const std::exception&) {
            state = OpenState::Error;
        }
        // Swapping with an empty vector gives the memory back, which clear() would not have to do.
        std::vector<uint8_t>().swap(data->encoded);
        // This store must come last. It pairs with the acquire loads on the main thread: whoever
        // reads Ready also sees the samples, frame count, rate and channels written before it.
        data->state.store(state, std::memory_order_release);
    });
    *sound = SoundHandle(i);
    return Result::Ok;
}

// Nothing needs decoding here, so the sound is Ready when the call returns and can be played
// straight away.
Result Engine::CreateSoundFromPcm(std::vector<int16_t>&& pcm, int channels, int rate, bool looping,
                                  Sound* sound) {
    if (!sound)
        return Result::InvalidParam;
    *sound = Sound();
    if (channels < 1 || channels > 2)
        return Result::InvalidParam;
    auto data = std::make_shared<SoundData>();
    // Adopt runs before a slot is taken, so refused samples leave _sounds unchanged.
    if (!data->Adopt(std::move(pcm), rate, channels))
        return Result::InvalidParam;
    data->state.store(OpenState::Ready, std::memory_order_release);
    const int i = NewSoundSlot();
    _sounds[static_cast<size_t>(i)].looping = looping;
    _sounds[static_cast<size_t>(i)].data = std::move(data);
    *sound = SoundHandle(i);
    return Result::Ok;
}

Result Engine::SoundOpenState(const Sound& s, OpenState* state) const {
    const SoundRec* r = LiveSound(s);
    if (!r)
        return Result::InvalidHandle;
    if (state)
        *state = r->data->state.load(std::memory_order_acquire);
    return Result::Ok;
}

Result Engine::SoundLength(const Sound& s, uint32_t* length, TimeUnit unit) const {
    const SoundRec* r = LiveSound(s);
    if (!r)
        return Result::InvalidHandle;
    // The state is checked before the other fields because the worker may still be writing them
    // while it is Loading. NotReady means ask again later; Failed is final.
    const OpenState st = r->data->state.load(std::memory_order_acquire);
    if (st == OpenState::Loading)
        return Result::NotReady;
    if (st == OpenState::Error)
        return Result::Failed;
    // Converted at the sound's own sample rate.
    if (length)
        *length = FromFrames(static_cast<uint32_t>(r->data->frames), unit, r->data->sampleRate);
    return Result::Ok;
}

Result Engine::SoundFormat(const Sound& s, int* rate, int* channels) const {
    const SoundRec* r = LiveSound(s);
    if (!r)
        return Result::InvalidHandle;
    const OpenState st = r->data->state.load(std::memory_order_acquire);
    if (st != OpenState::Ready)
        return st == OpenState::Loading ? Result::NotReady : Result::Failed;
    if (rate)
        *rate = r->data->sampleRate;
    if (channels)
        *channels = r->data->channels;
    return Result::Ok;
}

// Gives direct access to the decoded samples without copying them, and only once the sound is
// Ready.
Result Engine::SoundSamples(const Sound& s, SoundPcm* pcm) const {
    const SoundRec* r = LiveSound(s);
    if (!r)
        return Result::InvalidHandle;
    const OpenState st = r->data->state.load(std::memory_order_acquire);
    if (st != OpenState::Ready)
        return st == OpenState::Loading ? Result::NotReady : Result::Failed;
    if (pcm) {
        // Shares the sound's data: the samples outlive a release while someone reads them.
        pcm->samples = std::shared_ptr<const int16_t>(r->data, r->data->samples.data());
        pcm->frames = r->data->frames;
        pcm->channels = r->data->channels;
        pcm->sampleRate = r->data->sampleRate;
    }
    return Result::Ok;
}

// The flag is set at creation and does not depend on decoding, so it can be read while the sound
// is still loading. PlaySound passes it on for each new voice.
Result Engine::SoundLooping(const Sound& s, bool* looping) const {
    const SoundRec* r = LiveSound(s);
    if (!r)
        return Result::InvalidHandle;
    if (looping)
        *looping = r->looping;
    return Result::Ok;
}

bool Engine::SoundValid(const Sound& s) const {
    return LiveSound(s) != nullptr;
}

Result Engine::SoundRelease(const Sound& s) {
    SoundRec* r = LiveSound(s);
    if (!r)
        return Result::InvalidHandle;
    const int index = static_cast<int>(s._index);
    // Voices are stopped first, so their stop commands are sent before the data they play is
    // handed to Retire.
    for (size_t v = 0; v < _voices.size(); ++v)
        if (_voices[v].active && _voices[v].sound == index)
            StopVoice(static_cast<int>(v));
    Retired ret;
    // This gives up the record's reference only. A running decode job or a SoundPcm taken earlier
    // keeps the samples alive for as long as it needs them.
    ret.sound = std::move(r->data);
    Retire(std::move(ret));
    r->alive = false;
    // Advancing the generation before the slot is offered again keeps old handles from matching
    // the next sound in it.
    r->generation = NextGeneration(r->generation);
    _freeSounds.push_back(index);
    return Result::Ok;
}

}  // namespace mixer
