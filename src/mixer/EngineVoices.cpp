// Voices of the main thread's side: slots handed out by PlaySound (stealing when all are
// busy), their settings sent to the mixer, their positions read back.

#include "mixer/Engine.h"

#include <cmath>
#include <limits>

#include "mixer/Dsp.h"
#include "mixer/GroupNode.h"
#include "mixer/SoundData.h"

namespace mixer {

// Expects a valid slot and does not check that the voice is live. The generation in the command
// names this very voice, not a later one in the same slot. It is not advanced here; PlaySound does
// that when it takes the slot again.
void Engine::StopVoice(int slot) {
    VoiceRec& r = _voices[static_cast<size_t>(slot)];
    Command c;
    c.type = CommandType::VoiceStop;
    c.slot = static_cast<uint32_t>(slot);
    c.generation = r.generation;
    Send(c);
    r.active = false;
}

int Engine::ActiveVoices() {
    int n = 0;
    // Each handle is built from the slot's current generation, so it always names the slot's
    // latest voice, and LiveVoice decides whether that voice still counts.
    for (size_t i = 0; i < _voices.size(); ++i)
        if (LiveVoice(Voice(_owner, static_cast<uint32_t>(i), _voices[i].generation)))
            ++n;
    return n;
}

// Starts a sound in a group and returns the handle of its voice. A sound that is still loading is
// not queued: the caller gets NotReady and has to try again.
Result Engine::PlaySound(Sound sound, Group group, bool paused, Voice* voice) {
    if (voice)
        *voice = Voice();
    SoundRec* s = LiveSound(sound);
    GroupRec* g = LiveGroup(group);
    if (!s || !g)
        return Result::InvalidHandle;
    const OpenState st = s->data->state.load(std::memory_order_acquire);
    if (st == OpenState::Loading)
        return Result::NotReady;
    if (st == OpenState::Error)
        return Result::Failed;
    // A free slot, else steal: among the voices no more important than the new one (whose
    // priority is the default), the least important, then the quietest, then the oldest.
    // When every busy voice is more important, nothing is stolen and nothing plays.
    int slot = -1;
    for (size_t i = 0; i < _voices.size() && slot < 0; ++i)
        if (!LiveVoice(Voice(_owner, static_cast<uint32_t>(i), _voices[i].generation)))
            slot = static_cast<int>(i);
    if (slot < 0) {
        // Larger numbers mean less important. Starting one below the default lets the first voice
        // that passes the filter win. With default D and voices at D volume 0.5, D volume 0.2 and
        // D+1 volume 1.0, the choice moves from the first to the second and ends on the third, as
        // priority outweighs volume.
        int leastImportant = kDefaultVoicePriority - 1;
        float quietest = std::numeric_limits<float>::max();
        uint64_t oldest = std::numeric_limits<uint64_t>::max();
        for (size_t i = 0; i < _voices.size(); ++i) {
            const VoiceRec& r = _voices[i];
            if (r.priority < kDefaultVoicePriority)
                continue;
            // A paused voice counts as silent, so among equal priorities it is taken before one
            // that can be heard.
            const float level = r.paused ? 0.0f : r.volume;
            if (r.priority > leastImportant ||
                (r.priority == leastImportant &&
                 (level < quietest || (level == quietest && r.order < oldest)))) {
                leastImportant = r.priority;
                quietest = level;
                oldest = r.order;
                slot = static_cast<int>(i);
            }
        }
        if (slot < 0)
            return Result::Failed;
        // No VoiceStop is sent for the stolen voice; the VoicePlay below takes over its slot under
        // a new generation.
        ++_stolen;
    }
    VoiceRec& r = _voices[static_cast<size_t>(slot)];
    // Every handle to the slot's previous voice becomes stale from here on.
    r.generation = NextGeneration(r.generation);
    r.active = true;
    r.sound = static_cast<int>(sound._index);
    r.group = static_cast<int>(group._index);
    r.volume = 1.0f;
    r.paused = paused;
    // Rate and length are copied from the sound so that later calls can convert and check
    // positions from the voice record alone.
    r.sampleRate = s->data->sampleRate;
    r.frames = static_cast<uint32_t>(s->data->frames);
    r.loopStart = 0;
    // The loop end is the last frame played, not one past it: a sound of 1000 frames loops from 0
    // to 999.
    r.loopEnd = r.frames - 1;
    // The counter grows with each play, so a smaller order means an older voice when stealing.
    r.order = ++_voiceOrder;
    r.priority = kDefaultVoicePriority;
    r.position = 0;
    Command c;
    c.type = CommandType::VoicePlay;
    c.slot = static_cast<uint32_t>(slot);
    c.generation = r.generation;
    c.sound = s->data.get();
    c.group = g->node.get();
    c.flag = paused;
    c.flag2 = s->looping;
    c.value = r.volume;
    c.b = r.loopEnd;
    // Until the mixer has processed this command, the position shared for the slot may still be
    // the previous voice's. VoiceGetPosition compares this number and returns the 0 set above
    // until then.
    r.positionSeq = Send(c);
    if (voice)
        *voice = Voice(_owner, static_cast<uint32_t>(slot), r.generation);
    return Result::Ok;
}

// There is no upper limit here, unlike a group's volume, which is clamped to the range of its
// fader.
Result Engine::VoiceSetVolume(const Voice& v, float volume) {
    VoiceRec* r = LiveVoice(v);
    if (!r)
        return Result::InvalidHandle;
    if (!std::isfinite(volume) || volume < 0.0f)
        return Result::InvalidParam;
    r->volume = volume;
    Command c;
    c.type = CommandType::VoiceVolume;
    c.slot = v._index;
    c.generation = r->generation;
    c.value = volume;
    Send(c);
    return Result::Ok;
}

Result Engine::VoiceGetVolume(const Voice& v, float* volume) {
    VoiceRec* r = LiveVoice(v);
    if (!r)
        return Result::InvalidHandle;
    if (volume)
        *volume = r->volume;
    return Result::Ok;
}

Result Engine::VoiceSetPaused(const Voice& v, bool paused) {
    VoiceRec* r = LiveVoice(v);
    if (!r)
        return Result::InvalidHandle;
    r->paused = paused;
    Command c;
    c.type = CommandType::VoicePaused;
    c.slot = v._index;
    c.generation = r->generation;
    c.flag = paused;
    Send(c);
    return Result::Ok;
}

// Adds the timing to a command but does not send it. The reference voice must belong to this
// engine and be live, and the position must lie inside its sound. On refusal the command stays
// untouched and refused holds the reason.
bool Engine::ScheduleCommand(Command& c, const Schedule& at, Result* refused) {
    if (at.reference._system != _owner) {
        *refused = Result::InvalidHandle;
        return false;
    }
    VoiceRec* ref = LiveVoice(at.reference);
    if (!ref) {
        *refused = Result::InvalidHandle;
        return false;
    }
    if (at.position >= ref->frames) {
        *refused = Result::InvalidParam;
        return false;
    }
    c.scheduled = true;
    // The reference is stored as slot and generation, which ties the change to that one voice and
    // not to whatever plays in the slot later.
    c.refSlot = at.reference._index;
    c.refGeneration = ref->generation;
    c.at = at.position;
    c.late = at.lateFrames;
    return true;
}

Result Engine::VoiceSetVolumeAt(const Voice& v, float volume, const Schedule& at) {
    VoiceRec* r = LiveVoice(v);
    if (!r)
        return Result::InvalidHandle;
    if (!std::isfinite(volume) || volume < 0.0f)
        return Result::InvalidParam;
    Command c;
    c.type = CommandType::VoiceVolume;
    c.slot = v._index;
    c.generation = r->generation;
    c.value = volume;
    Result refused = Result::Ok;
    if (!ScheduleCommand(c, at, &refused))
        return refused;
    // Recorded only once the timing is accepted. VoiceGetVolume and the stealing in PlaySound use
    // the new volume from now on, before the mixer reaches the scheduled point.
    r->volume = volume;
    Send(c);
    return Result::Ok;
}

Result Engine::VoiceSetPausedAt(const Voice& v, bool paused, const Schedule& at) {
    VoiceRec* r = LiveVoice(v);
    if (!r)
        return Result::InvalidHandle;
    Command c;
    c.type = CommandType::VoicePaused;
    c.slot = v._index;
    c.generation = r->generation;
    c.flag = paused;
    Result refused = Result::Ok;
    if (!ScheduleCommand(c, at, &refused))
        return refused;
    // As with the volume, the record runs ahead of the mixer: VoiceGetPaused already gives the new
    // state.
    r->paused = paused;
    Send(c);
    return Result::Ok;
}

Result Engine::VoiceGetPaused(const Voice& v, bool* paused) {
    VoiceRec* r = LiveVoice(v);
    if (!r)
        return Result::InvalidHandle;
    if (paused)
        *paused = r->paused;
    return Result::Ok;
}

Result Engine::VoiceSetPosition(const Voice& v, uint32_t position, TimeUnit unit) {
    VoiceRec* r = LiveVoice(v);
    if (!r)
        return Result::InvalidHandle;
    const uint32_t frames = ToFrames(position, unit, r->sampleRate);
    // Positions count from 0, so in a sound of 1000 frames 999 is the last one allowed.
    if (frames >= r->frames)
        return Result::InvalidParam;
    Command c;
    c.type = CommandType::VoicePosition;
    c.slot = v._index;
    c.generation = r->generation;
    c.a = frames;
    // Remembers the number of the seek together with its target, so a read made right after it
    // gives the target and not the place the mixer has yet to leave.
    r->positionSeq = Send(c);
    r->position = frames;
    return Result::Ok;
}

// If a seek was sent as number 42 and the mixer has processed 41, the stored target is returned;
// from 42 on, the mixer's own position is used.
Result Engine::VoiceGetPosition(const Voice& v, uint32_t* position, TimeUnit unit) {
    VoiceRec* r = LiveVoice(v);
    if (!r)
        return Result::InvalidHandle;
    uint32_t frames = r->position;
    if (_mixer.ProcessedSeq() >= r->positionSeq)
        frames = _mixer.Shared(v._index).position.load(std::memory_order_relaxed);
    if (position)
        *position = FromFrames(frames, unit, r->sampleRate);
    return Result::Ok;
}

// Reads many voices against one published state, so their positions and the output time belong
// together. A dead handle does not stop the rest: its entry is left unwritten, the others are
// filled, and the result is InvalidHandle. With a count of 0, outputNs is not written either.
Result Engine::VoicePositions(const Voice* voices, size_t count, uint32_t* positions, TimeUnit unit,
                              int64_t* outputNs) {
    if (count == 0)
        return Result::Ok;
    if (!voices || !positions)
        return Result::InvalidParam;
    bool allLive = true;
    _mixer.ReadPublished([&](uint64_t processed) {
        // Reset inside the callback, so that each run of it starts afresh.
        allLive = true;
        if (outputNs)
            *outputNs = _mixer.PublishedOutputTime();
        for (size_t i = 0; i < count; ++i) {
            VoiceRec* r = LiveVoice(voices[i]);
            if (!r) {
                allLive = false;
                continue;
            }
            uint32_t frames = r->position;
            // The acquire load keeps reads that come after it, including those ReadPublished makes
            // after the callback, from being moved ahead of it.
            if (processed >= r->positionSeq)
                frames = _mixer.Shared(voices[i]._index).position.load(std::memory_order_acquire);
            positions[i] = FromFrames(frames, unit, r->sampleRate);
        }
    });
    return allLive ? Result::Ok : Result::InvalidHandle;
}

// Start and end may be given in different units; both become frames at the voice's own rate before
// they are compared.
Result Engine::VoiceSetLoopPoints(const Voice& v, uint32_t start, TimeUnit su, uint32_t end,
                                  TimeUnit eu) {
    VoiceRec* r = LiveVoice(v);
    if (!r)
        return Result::InvalidHandle;
    const uint32_t s = ToFrames(start, su, r->sampleRate);
    const uint32_t e = ToFrames(end, eu, r->sampleRate);
    // The end is inclusive and must come after the start. With 1000 frames, 0 to 999 is accepted,
    // while 0 to 1000 and 5 to 5 are refused.
    if (s >= e || e >= r->frames)
        return Result::InvalidParam;
    r->loopStart = s;
    r->loopEnd = e;
    Command c;
    c.type = CommandType::VoiceLoop;
    c.slot = v._index;
    c.generation = r->generation;
    c.a = s;
    c.b = e;
    Send(c);
    return Result::Ok;
}

Result Engine::VoiceGetLoopPoints(const Voice& v, uint32_t* start, TimeUnit su, uint32_t* end,
                                  TimeUnit eu) {
    VoiceRec* r = LiveVoice(v);
    if (!r)
        return Result::InvalidHandle;
    if (start)
        *start = FromFrames(r->loopStart, su, r->sampleRate);
    if (end)
        *end = FromFrames(r->loopEnd, eu, r->sampleRate);
    return Result::Ok;
}

// The priority stays on the main thread and is never sent to the mixer; it counts only when
// PlaySound looks for a voice to steal. Lower numbers are more important, and every new voice
// starts at the default.
Result Engine::VoiceSetPriority(const Voice& v, int priority) {
    VoiceRec* r = LiveVoice(v);
    if (!r)
        return Result::InvalidHandle;
    if (priority < kMostImportantVoicePriority || priority > kLeastImportantVoicePriority)
        return Result::InvalidParam;
    r->priority = priority;
    return Result::Ok;
}

Result Engine::VoiceGetPriority(const Voice& v, int* priority) {
    VoiceRec* r = LiveVoice(v);
    if (!r)
        return Result::InvalidHandle;
    if (priority)
        *priority = r->priority;
    return Result::Ok;
}

Result Engine::VoiceStop(const Voice& v) {
    // This check is needed because StopVoice acts on the slot alone; a stale handle would
    // otherwise stop the voice now using it.
    if (!LiveVoice(v))
        return Result::InvalidHandle;
    StopVoice(static_cast<int>(v._index));
    return Result::Ok;
}

// The paused flag is not consulted here. A handle that is no longer live gives InvalidHandle with
// playing set to false, so callers should expect that result once a voice has ended.
Result Engine::VoiceIsPlaying(const Voice& v, bool* playing) {
    if (playing)
        *playing = false;
    if (!LiveVoice(v))
        return Result::InvalidHandle;
    if (playing)
        *playing = true;
    return Result::Ok;
}

}  // namespace mixer
