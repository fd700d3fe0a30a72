#include "mixer/Engine.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

#include "codec/OggVorbisDecoder.h"
#include "core/Log.h"
#include "core/WorkerPool.h"
#include "mixer/CustomDsp.h"
#include "mixer/Dsp.h"
#include "mixer/DspFactory.h"
#include "mixer/GroupNode.h"
#include "mixer/SoundData.h"
#include "mixer/UnitParameters.h"

namespace mixer {

namespace {

SystemSettings Sanitise(SystemSettings s) {
    s.sampleRate = std::clamp(s.sampleRate, 8000, 192000);
    s.blockFrames = std::clamp(s.blockFrames, 16, 8192);
    s.channels = 2;
    s.maxVoices = std::clamp(s.maxVoices, 1, 4096);
    return s;
}

uint32_t NextGeneration(uint32_t g) {
    return g + 1 == 0 ? 1 : g + 1;
}

}  // namespace

Engine::Engine(System* owner, SystemSettings settings)
    : _owner(owner),
      _settings(Sanitise(settings)),
      _mixer(_settings.maxVoices, _settings.blockFrames, _settings.sampleRate),
      _voices(static_cast<size_t>(_settings.maxVoices)) {
    _master = NewGroup("master", -1);
    _output = _master;
    _mixer.SetOutputDirect(_groups[static_cast<size_t>(_master)].node.get());
}

Engine::~Engine() {
    Stop();
    // Nothing renders any more: every object can go now.
}

// ---------------------------------------------------------------- commands and frees

uint64_t Engine::Send(Command c) {
    c.seq = ++_seq;
    if (!_overflow.empty() || !_mixer.Queue().Push(c))
        _overflow.push_back(c);
    return c.seq;
}

void Engine::FlushOverflow() {
    while (!_overflow.empty() && _mixer.Queue().Push(_overflow.front()))
        _overflow.pop_front();
}

void Engine::Retire(Retired r) {
    r.seq = _seq;
    _retired.push_back(std::move(r));
}

void Engine::CollectRetired() {
    const uint64_t done = _mixer.ProcessedSeq();
    std::erase_if(_retired, [done](const Retired& r) { return r.seq <= done; });
}

void Engine::Update() {
    FlushOverflow();
    if (!_running) {
        do {
            FlushOverflow();
            _mixer.DrainWithoutRendering();
        } while (!_overflow.empty());
    }
    CollectRetired();
}

// ---------------------------------------------------------------- drivers

void Engine::PrepareAll() {
    for (UnitRec& u : _units)
        if (u.alive && u.dsp) {
            u.dsp->Prepare(_settings.sampleRate, _settings.blockFrames);
            for (size_t i = 0; i < u.params.size(); ++i)
                u.dsp->SetParameter(static_cast<int>(i), u.params[i]);
        }
    _mixer.SetSampleRate(_settings.sampleRate);
}

Result Engine::Start(DriverKind driver) {
    Stop();
    // Apply what is queued while nothing renders, so units are prepared with their state.
    FlushOverflow();
    _mixer.DrainWithoutRendering();
    Result result = Result::Ok;
    if (driver == DriverKind::Sdl) {
        int granted = 0;
        std::string error;
        if (_sdl.Open(&_mixer, _settings.sampleRate, _settings.blockFrames, &granted, &error)) {
            if (granted != _settings.sampleRate) {
                _settings.sampleRate = granted;
                PrepareAll();
            }
            _driver = DriverKind::Sdl;
            _running = true;
            _sdl.Resume();
            core::Log::Infof("mixer: audio device open at {} Hz", granted);
            return Result::Ok;
        }
        core::Log::Warningf("mixer: no audio device ({}), rendering without output", error);
        driver = DriverKind::Null;
        result = Result::Failed;
    }
    _driver = driver;
    _running = true;
    if (driver == DriverKind::Null)
        _null.Start(&_mixer, _settings.sampleRate, _settings.blockFrames);
    return result;
}

void Engine::Stop() {
    if (!_running)
        return;
    _null.Stop();
    _sdl.Close();
    _running = false;
    _driver = DriverKind::Manual;
}

void Engine::RenderFrames(int frames, float* out) {
    if (frames <= 0)
        return;
    if (!_running || _driver != DriverKind::Manual) {
        if (out)
            std::fill(out, out + 2 * static_cast<size_t>(frames), 0.0f);
        return;
    }
    FlushOverflow();
    _mixer.Render(out, frames);
}

void Engine::SetOutputObserver(OutputObserver fn, void* user) {
    Command c;
    c.type = CommandType::SetObserver;
    c.observer = fn;
    c.user = user;
    Send(c);
}

uint64_t Engine::CustomUnitErrors() const {
    uint64_t n = 0;
    for (const UnitRec& u : _units)
        if (u.alive && u.type == UnitType::Custom)
            n += static_cast<const CustomDsp*>(u.dsp.get())->Errors();
    return n;
}

// ---------------------------------------------------------------- handles

Sound Engine::SoundHandle(int i) const {
    return Sound(_owner, static_cast<uint32_t>(i), _sounds[static_cast<size_t>(i)].generation);
}
Unit Engine::UnitHandle(int i) const {
    return Unit(_owner, static_cast<uint32_t>(i), _units[static_cast<size_t>(i)].generation);
}
Group Engine::GroupHandle(int i) const {
    return Group(_owner, static_cast<uint32_t>(i), _groups[static_cast<size_t>(i)].generation);
}

const Engine::SoundRec* Engine::LiveSound(const Sound& s) const {
    if (s._system != _owner || s._index >= _sounds.size())
        return nullptr;
    const SoundRec& r = _sounds[s._index];
    return (r.alive && r.generation == s._generation) ? &r : nullptr;
}
Engine::SoundRec* Engine::LiveSound(const Sound& s) {
    return const_cast<SoundRec*>(static_cast<const Engine*>(this)->LiveSound(s));
}

Engine::VoiceRec* Engine::LiveVoice(const Voice& v) {
    if (v._system != _owner || v._index >= _voices.size())
        return nullptr;
    VoiceRec& r = _voices[v._index];
    if (!r.active || r.generation != v._generation)
        return nullptr;
    if (_mixer.Shared(v._index).endedGeneration.load(std::memory_order_acquire) == r.generation) {
        r.active = false;  // ended on its own (end of a one-shot)
        return nullptr;
    }
    return &r;
}

const Engine::UnitRec* Engine::LiveUnit(const Unit& u) const {
    if (u._system != _owner || u._index >= _units.size())
        return nullptr;
    const UnitRec& r = _units[u._index];
    return (r.alive && r.generation == u._generation) ? &r : nullptr;
}
Engine::UnitRec* Engine::LiveUnit(const Unit& u) {
    return const_cast<UnitRec*>(static_cast<const Engine*>(this)->LiveUnit(u));
}

const Engine::GroupRec* Engine::LiveGroup(const Group& g) const {
    if (g._system != _owner || g._index >= _groups.size())
        return nullptr;
    const GroupRec& r = _groups[g._index];
    return (r.alive && r.generation == g._generation) ? &r : nullptr;
}
Engine::GroupRec* Engine::LiveGroup(const Group& g) {
    return const_cast<GroupRec*>(static_cast<const Engine*>(this)->LiveGroup(g));
}

uint32_t Engine::ToFrames(uint32_t value, TimeUnit unit, int rate) const {
    if (unit == TimeUnit::PcmFrames)
        return value;
    const uint64_t f = static_cast<uint64_t>(value) * static_cast<uint64_t>(rate) / 1000u;
    return static_cast<uint32_t>(std::min<uint64_t>(f, std::numeric_limits<uint32_t>::max()));
}

uint32_t Engine::FromFrames(uint32_t frames, TimeUnit unit, int rate) const {
    if (unit == TimeUnit::PcmFrames || rate <= 0)
        return frames;
    return static_cast<uint32_t>(static_cast<uint64_t>(frames) * 1000u /
                                 static_cast<uint64_t>(rate));
}

// ---------------------------------------------------------------- sounds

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

Result Engine::CreateSound(std::vector<uint8_t>&& bytes, bool looping, Sound* sound) {
    if (!sound)
        return Result::InvalidParam;
    *sound = Sound();
    const int i = NewSoundSlot();
    SoundRec& rec = _sounds[static_cast<size_t>(i)];
    rec.looping = looping;
    rec.data = std::make_shared<SoundData>();
    rec.data->encoded = std::move(bytes);
    std::shared_ptr<SoundData> data = rec.data;
    core::WorkerPool::Instance().Submit([data] {
        OpenState state = OpenState::Error;
        try {
            codec::PcmBuffer pcm =
                codec::DecodeOggVorbis(data->encoded.data(), data->encoded.size());
            if (data->Adopt(std::move(pcm.samples), pcm.sampleRate, pcm.channels))
                state = OpenState::Ready;
        } catch (const std::exception&) {
            state = OpenState::Error;
        }
        std::vector<uint8_t>().swap(data->encoded);
        data->state.store(state, std::memory_order_release);
    });
    *sound = SoundHandle(i);
    return Result::Ok;
}

Result Engine::CreateSoundFromPcm(const int16_t* pcm, size_t frames, int channels, int rate,
                                  bool looping, Sound* sound) {
    if (!sound)
        return Result::InvalidParam;
    *sound = Sound();
    if (!pcm || channels < 1 || channels > 2)
        return Result::InvalidParam;
    auto data = std::make_shared<SoundData>();
    std::vector<int16_t> copy(pcm, pcm + frames * static_cast<size_t>(channels));
    if (!data->Adopt(std::move(copy), rate, channels))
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
    const OpenState st = r->data->state.load(std::memory_order_acquire);
    if (st == OpenState::Loading)
        return Result::NotReady;
    if (st == OpenState::Error)
        return Result::Failed;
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
    for (size_t v = 0; v < _voices.size(); ++v)
        if (_voices[v].active && _voices[v].sound == index)
            StopVoice(static_cast<int>(v));
    Retired ret;
    ret.sound = std::move(r->data);
    Retire(std::move(ret));
    r->alive = false;
    r->generation = NextGeneration(r->generation);
    _freeSounds.push_back(index);
    return Result::Ok;
}

// ---------------------------------------------------------------- voices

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
    for (size_t i = 0; i < _voices.size(); ++i)
        if (LiveVoice(Voice(_owner, static_cast<uint32_t>(i), _voices[i].generation)))
            ++n;
    return n;
}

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
    // A free slot, else steal the quietest voice, the oldest among equals.
    int slot = -1;
    for (size_t i = 0; i < _voices.size() && slot < 0; ++i)
        if (!LiveVoice(Voice(_owner, static_cast<uint32_t>(i), _voices[i].generation)))
            slot = static_cast<int>(i);
    if (slot < 0) {
        float quietest = std::numeric_limits<float>::max();
        uint64_t oldest = std::numeric_limits<uint64_t>::max();
        for (size_t i = 0; i < _voices.size(); ++i) {
            const VoiceRec& r = _voices[i];
            const float level = r.paused ? 0.0f : r.volume;
            if (level < quietest || (level == quietest && r.order < oldest)) {
                quietest = level;
                oldest = r.order;
                slot = static_cast<int>(i);
            }
        }
        ++_stolen;
    }
    VoiceRec& r = _voices[static_cast<size_t>(slot)];
    r.generation = NextGeneration(r.generation);
    r.active = true;
    r.sound = static_cast<int>(sound._index);
    r.group = static_cast<int>(group._index);
    r.volume = 1.0f;
    r.paused = paused;
    r.sampleRate = s->data->sampleRate;
    r.frames = static_cast<uint32_t>(s->data->frames);
    r.loopStart = 0;
    r.loopEnd = r.frames - 1;
    r.order = ++_voiceOrder;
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
    r.positionSeq = Send(c);
    if (voice)
        *voice = Voice(_owner, static_cast<uint32_t>(slot), r.generation);
    return Result::Ok;
}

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
    if (frames >= r->frames)
        return Result::InvalidParam;
    Command c;
    c.type = CommandType::VoicePosition;
    c.slot = v._index;
    c.generation = r->generation;
    c.a = frames;
    r->positionSeq = Send(c);
    r->position = frames;
    return Result::Ok;
}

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

Result Engine::VoiceSetLoopPoints(const Voice& v, uint32_t start, TimeUnit su, uint32_t end,
                                  TimeUnit eu) {
    VoiceRec* r = LiveVoice(v);
    if (!r)
        return Result::InvalidHandle;
    const uint32_t s = ToFrames(start, su, r->sampleRate);
    const uint32_t e = ToFrames(end, eu, r->sampleRate);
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

Result Engine::VoiceStop(const Voice& v) {
    if (!LiveVoice(v))
        return Result::InvalidHandle;
    StopVoice(static_cast<int>(v._index));
    return Result::Ok;
}

Result Engine::VoiceIsPlaying(const Voice& v, bool* playing) {
    if (playing)
        *playing = false;
    if (!LiveVoice(v))
        return Result::InvalidHandle;
    if (playing)
        *playing = true;
    return Result::Ok;
}

// ---------------------------------------------------------------- units

int Engine::NewUnitSlot(UnitType type, std::unique_ptr<Dsp> dsp) {
    int i;
    if (!_freeUnits.empty()) {
        i = _freeUnits.back();
        _freeUnits.pop_back();
    } else {
        i = static_cast<int>(_units.size());
        _units.emplace_back();
    }
    UnitRec& r = _units[static_cast<size_t>(i)];
    r.alive = true;
    r.type = type;
    r.dsp = std::move(dsp);
    r.bypass = false;
    r.meterIn = r.meterOut = false;
    r.group = -1;
    r.fader = false;
    r.dsp->Prepare(_settings.sampleRate, _settings.blockFrames);
    const int count = ParameterCount(type);
    r.params.assign(static_cast<size_t>(count), 0.0f);
    for (int p = 0; p < count; ++p) {
        ParameterInfo info;
        GetParameterInfo(type, p, &info);
        r.params[static_cast<size_t>(p)] = info.defaultValue;
        r.dsp->SetParameter(p, info.defaultValue);  // not shared with the mixer yet
    }
    return i;
}

Result Engine::CreateUnit(UnitType type, Unit* unit) {
    if (unit)
        *unit = Unit();
    if (!unit)
        return Result::InvalidParam;
    if (type == UnitType::Custom)
        return Result::InvalidParam;  // needs its callback: CreateCustomUnit
    std::unique_ptr<Dsp> dsp = DspFactory::Create(type);
    if (!dsp)
        return Result::InvalidParam;
    *unit = UnitHandle(NewUnitSlot(type, std::move(dsp)));
    return Result::Ok;
}

Result Engine::CreateCustomUnit(ReadCallback callback, void* user, Unit* unit) {
    if (unit)
        *unit = Unit();
    if (!unit || !callback)
        return Result::InvalidParam;
    *unit = UnitHandle(NewUnitSlot(UnitType::Custom, std::make_unique<CustomDsp>(callback, user)));
    return Result::Ok;
}

Result Engine::UnitSetParameter(const Unit& u, int index, float value) {
    UnitRec* r = LiveUnit(u);
    if (!r)
        return Result::InvalidHandle;
    ParameterInfo info;
    if (!GetParameterInfo(r->type, index, &info) || std::isnan(value))
        return Result::InvalidParam;
    value = std::clamp(value, info.min, info.max);
    if (info.isInt)
        value = std::round(value);
    r->params[static_cast<size_t>(index)] = value;
    Command c;
    c.type = CommandType::UnitParam;
    c.dsp = r->dsp.get();
    c.index = index;
    c.value = value;
    Send(c);
    if (r->fader && r->group >= 0)
        _groups[static_cast<size_t>(r->group)].volume = value;
    return Result::Ok;
}

Result Engine::UnitGetParameter(const Unit& u, int index, float* value) const {
    const UnitRec* r = LiveUnit(u);
    if (!r)
        return Result::InvalidHandle;
    if (index < 0 || index >= static_cast<int>(r->params.size()))
        return Result::InvalidParam;
    if (value)
        *value = r->params[static_cast<size_t>(index)];
    return Result::Ok;
}

Result Engine::UnitNumParameters(const Unit& u, int* count) const {
    const UnitRec* r = LiveUnit(u);
    if (!r)
        return Result::InvalidHandle;
    if (count)
        *count = static_cast<int>(r->params.size());
    return Result::Ok;
}

Result Engine::UnitGetType(const Unit& u, UnitType* type) const {
    const UnitRec* r = LiveUnit(u);
    if (!r)
        return Result::InvalidHandle;
    if (type)
        *type = r->type;
    return Result::Ok;
}

Result Engine::UnitSetBypass(const Unit& u, bool bypass) {
    UnitRec* r = LiveUnit(u);
    if (!r)
        return Result::InvalidHandle;
    r->bypass = bypass;
    Command c;
    c.type = CommandType::UnitBypass;
    c.dsp = r->dsp.get();
    c.flag = bypass;
    Send(c);
    return Result::Ok;
}

Result Engine::UnitGetBypass(const Unit& u, bool* bypass) const {
    const UnitRec* r = LiveUnit(u);
    if (!r)
        return Result::InvalidHandle;
    if (bypass)
        *bypass = r->bypass;
    return Result::Ok;
}

Result Engine::UnitReset(const Unit& u) {
    UnitRec* r = LiveUnit(u);
    if (!r)
        return Result::InvalidHandle;
    Command c;
    c.type = CommandType::UnitReset;
    c.dsp = r->dsp.get();
    Send(c);
    return Result::Ok;
}

Result Engine::UnitSetMetering(const Unit& u, bool input, bool output) {
    UnitRec* r = LiveUnit(u);
    if (!r)
        return Result::InvalidHandle;
    r->meterIn = input;
    r->meterOut = output;
    Command c;
    c.type = CommandType::UnitMetering;
    c.dsp = r->dsp.get();
    c.flag = input;
    c.flag2 = output;
    Send(c);
    return Result::Ok;
}

Result Engine::UnitGetMetering(const Unit& u, MeterInfo* input, MeterInfo* output) const {
    const UnitRec* r = LiveUnit(u);
    if (!r)
        return Result::InvalidHandle;
    if (input) {
        *input = MeterInfo{};
        if (r->meterIn)
            r->dsp->InputMeter().Read(input);
    }
    if (output) {
        *output = MeterInfo{};
        if (r->meterOut)
            r->dsp->OutputMeter().Read(output);
    }
    return Result::Ok;
}

Result Engine::UnitRelease(const Unit& u) {
    UnitRec* r = LiveUnit(u);
    if (!r)
        return Result::InvalidHandle;
    if (r->fader)
        return Result::InvalidParam;
    if (r->group >= 0) {
        Group owner = GroupHandle(r->group);
        GroupRemoveUnit(owner, u);
    }
    Retired ret;
    ret.dsp = std::move(r->dsp);
    Retire(std::move(ret));
    r->alive = false;
    r->generation = NextGeneration(r->generation);
    _freeUnits.push_back(static_cast<int>(u._index));
    return Result::Ok;
}

bool Engine::UnitValid(const Unit& u) const {
    return LiveUnit(u) != nullptr;
}

// ---------------------------------------------------------------- groups

int Engine::NewGroup(const std::string& name, int parent) {
    int i;
    if (!_freeGroups.empty()) {
        i = _freeGroups.back();
        _freeGroups.pop_back();
    } else {
        i = static_cast<int>(_groups.size());
        _groups.emplace_back();
    }
    const int fader = NewUnitSlot(UnitType::Volume, DspFactory::Create(UnitType::Volume));
    GroupRec& g = _groups[static_cast<size_t>(i)];
    g.alive = true;
    g.name = name;
    g.node = std::make_unique<GroupNode>(_settings.blockFrames);
    g.parent = -1;
    g.children.clear();
    g.volume = g.pitch = 1.0f;
    g.fader = fader;
    g.chain.assign(1, fader);
    UnitRec& f = _units[static_cast<size_t>(fader)];
    f.fader = true;
    f.group = i;
    // The node is not known to the mixer yet, so its chain is set directly.
    g.node->chain[0] = f.dsp.get();
    g.node->numUnits = 1;
    if (parent >= 0) {
        g.parent = parent;
        _groups[static_cast<size_t>(parent)].children.push_back(i);
        Command c;
        c.type = CommandType::GroupAttach;
        c.group = g.node.get();
        c.group2 = _groups[static_cast<size_t>(parent)].node.get();
        Send(c);
    }
    return i;
}

Result Engine::CreateGroup(const char* name, Group* group) {
    if (group)
        *group = Group();
    if (!group)
        return Result::InvalidParam;
    *group = GroupHandle(NewGroup(name ? name : "", _output));
    return Result::Ok;
}

Group Engine::MasterGroup() const {
    return GroupHandle(_master);
}
Group Engine::OutputGroup() const {
    return GroupHandle(_output);
}

Result Engine::SetOutputGroup(Group group) {
    GroupRec* g = LiveGroup(group);
    if (!g)
        return Result::InvalidHandle;
    const int index = static_cast<int>(group._index);
    if (g->parent >= 0) {
        auto& siblings = _groups[static_cast<size_t>(g->parent)].children;
        std::erase(siblings, index);
        g->parent = -1;
        Command c;
        c.type = CommandType::GroupAttach;
        c.group = g->node.get();
        Send(c);
    }
    _output = index;
    Command c;
    c.type = CommandType::SetOutput;
    c.group = g->node.get();
    Send(c);
    return Result::Ok;
}

bool Engine::GroupValid(const Group& g) const {
    return LiveGroup(g) != nullptr;
}

Result Engine::GroupSetVolume(const Group& g, float volume) {
    GroupRec* r = LiveGroup(g);
    if (!r)
        return Result::InvalidHandle;
    if (!std::isfinite(volume) || volume < 0.0f)
        return Result::InvalidParam;
    return UnitSetParameter(UnitHandle(r->fader), 0, volume);
}

Result Engine::GroupGetVolume(const Group& g, float* volume) const {
    const GroupRec* r = LiveGroup(g);
    if (!r)
        return Result::InvalidHandle;
    if (volume)
        *volume = r->volume;
    return Result::Ok;
}

Result Engine::GroupSetPitch(const Group& g, float pitch) {
    GroupRec* r = LiveGroup(g);
    if (!r)
        return Result::InvalidHandle;
    if (!std::isfinite(pitch) || pitch <= 0.0f)
        return Result::InvalidParam;
    r->pitch = pitch;
    Command c;
    c.type = CommandType::GroupPitch;
    c.group = r->node.get();
    c.value = pitch;
    Send(c);
    return Result::Ok;
}

Result Engine::GroupGetPitch(const Group& g, float* pitch) const {
    const GroupRec* r = LiveGroup(g);
    if (!r)
        return Result::InvalidHandle;
    if (pitch)
        *pitch = r->pitch;
    return Result::Ok;
}

Result Engine::GroupAddGroup(const Group& g, const Group& child) {
    GroupRec* parent = LiveGroup(g);
    GroupRec* c = LiveGroup(child);
    if (!parent || !c)
        return Result::InvalidHandle;
    const int pi = static_cast<int>(g._index), ci = static_cast<int>(child._index);
    if (pi == ci || ci == _output)
        return Result::InvalidParam;
    for (int a = pi; a >= 0; a = _groups[static_cast<size_t>(a)].parent)
        if (a == ci)
            return Result::InvalidParam;  // would make a cycle
    if (c->parent == pi)
        return Result::Ok;
    if (c->parent >= 0)
        std::erase(_groups[static_cast<size_t>(c->parent)].children, ci);
    c->parent = pi;
    parent->children.push_back(ci);
    Command cmd;
    cmd.type = CommandType::GroupAttach;
    cmd.group = c->node.get();
    cmd.group2 = parent->node.get();
    Send(cmd);
    return Result::Ok;
}

Result Engine::GroupGetUnit(const Group& g, int position, Unit* unit) const {
    if (unit)
        *unit = Unit();
    const GroupRec* r = LiveGroup(g);
    if (!r)
        return Result::InvalidHandle;
    if (position < 0 || position >= static_cast<int>(r->chain.size()))
        return Result::InvalidParam;
    if (unit)
        *unit = UnitHandle(r->chain[static_cast<size_t>(position)]);
    return Result::Ok;
}

Result Engine::GroupAddUnit(const Group& g, int position, const Unit& unit) {
    GroupRec* r = LiveGroup(g);
    UnitRec* u = LiveUnit(unit);
    if (!r || !u)
        return Result::InvalidHandle;
    if (u->group >= 0 || position < 0 || position > static_cast<int>(r->chain.size()))
        return Result::InvalidParam;
    if (static_cast<int>(r->chain.size()) >= GroupNode::kMaxUnits)
        return Result::Failed;
    r->chain.insert(r->chain.begin() + position, static_cast<int>(unit._index));
    u->group = static_cast<int>(g._index);
    Command c;
    c.type = CommandType::ChainInsert;
    c.group = r->node.get();
    c.dsp = u->dsp.get();
    c.index = position;
    Send(c);
    return Result::Ok;
}

Result Engine::GroupRemoveUnit(const Group& g, const Unit& unit) {
    GroupRec* r = LiveGroup(g);
    UnitRec* u = LiveUnit(unit);
    if (!r || !u)
        return Result::InvalidHandle;
    if (u->group != static_cast<int>(g._index) || u->fader)
        return Result::InvalidParam;
    std::erase(r->chain, static_cast<int>(unit._index));
    u->group = -1;
    Command c;
    c.type = CommandType::ChainRemove;
    c.group = r->node.get();
    c.dsp = u->dsp.get();
    Send(c);
    return Result::Ok;
}

Result Engine::GroupNumUnits(const Group& g, int* count) const {
    const GroupRec* r = LiveGroup(g);
    if (!r)
        return Result::InvalidHandle;
    if (count)
        *count = static_cast<int>(r->chain.size());
    return Result::Ok;
}

Result Engine::GroupName(const Group& g, const char** name) const {
    const GroupRec* r = LiveGroup(g);
    if (!r)
        return Result::InvalidHandle;
    if (name)
        *name = r->name.c_str();
    return Result::Ok;
}

Result Engine::GroupParent(const Group& g, Group* parent) const {
    if (parent)
        *parent = Group();
    const GroupRec* r = LiveGroup(g);
    if (!r)
        return Result::InvalidHandle;
    if (parent && r->parent >= 0)
        *parent = GroupHandle(r->parent);
    return Result::Ok;
}

Result Engine::GroupRelease(const Group& g) {
    GroupRec* r = LiveGroup(g);
    if (!r)
        return Result::InvalidHandle;
    const int index = static_cast<int>(g._index);
    if (index == _master || index == _output)
        return Result::InvalidParam;
    // Its voices end with the group (the mixer ends every voice still linked to it).
    for (VoiceRec& v : _voices)
        if (v.active && v.group == index)
            v.active = false;
    // Children move up to the parent (or become roots).
    GroupNode* parentNode =
        r->parent >= 0 ? _groups[static_cast<size_t>(r->parent)].node.get() : nullptr;
    for (int child : r->children) {
        GroupRec& c = _groups[static_cast<size_t>(child)];
        c.parent = r->parent;
        if (r->parent >= 0)
            _groups[static_cast<size_t>(r->parent)].children.push_back(child);
        Command cmd;
        cmd.type = CommandType::GroupAttach;
        cmd.group = c.node.get();
        cmd.group2 = parentNode;
        Send(cmd);
    }
    r->children.clear();
    if (r->parent >= 0)
        std::erase(_groups[static_cast<size_t>(r->parent)].children, index);
    for (int u : r->chain)
        _units[static_cast<size_t>(u)].group = -1;
    r->chain.clear();
    Command cmd;
    cmd.type = CommandType::GroupRemove;
    cmd.group = r->node.get();
    Send(cmd);
    // The volume stage goes with the group.
    UnitRec& fader = _units[static_cast<size_t>(r->fader)];
    Retired ret;
    ret.node = std::move(r->node);
    ret.dsp = std::move(fader.dsp);
    Retire(std::move(ret));
    fader.alive = false;
    fader.fader = false;
    fader.generation = NextGeneration(fader.generation);
    _freeUnits.push_back(r->fader);
    r->alive = false;
    r->generation = NextGeneration(r->generation);
    r->fader = -1;
    r->parent = -1;
    _freeGroups.push_back(index);
    return Result::Ok;
}

}  // namespace mixer
