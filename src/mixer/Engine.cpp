// The system's commands to the mixer, its deferred frees, its drivers and the lookup of
// handles; the objects themselves are in EngineSounds/Voices/Units/Groups.cpp.

#include "mixer/Engine.h"

#include <algorithm>
#include <limits>

#include "core/Log.h"
#include "mixer/CustomDsp.h"
#include "mixer/Dsp.h"
#include "mixer/GroupNode.h"
#include "mixer/SoundData.h"

namespace mixer {

namespace {

// A bufferFrames of 0 or less takes the block size after its clamp, so it can't fall below 16.
// Channels are forced to 2, since units work on interleaved stereo.
SystemSettings Sanitise(SystemSettings s) {
    s.sampleRate = std::clamp(s.sampleRate, 8000, 192000);
    s.blockFrames = std::clamp(s.blockFrames, 16, 8192);
    s.bufferFrames = s.bufferFrames <= 0 ? s.blockFrames : std::clamp(s.bufferFrames, 16, 8192);
    s.channels = 2;
    s.maxVoices = std::clamp(s.maxVoices, 1, 4096);
    return s;
}

}  // namespace

// _settings is declared before _mixer and _voices in the class, so both are built from the clamped
// values; that order has to stay.
Engine::Engine(System* owner, SystemSettings settings)
    : _owner(owner),
      _settings(Sanitise(settings)),
      _mixer(_settings.maxVoices, _settings.blockFrames, _settings.sampleRate),
      _voices(static_cast<size_t>(_settings.maxVoices)) {
    _master = NewGroup("master", -1);
    _output = _master;
    // Set directly instead of by command, as no driver is running yet.
    _mixer.SetOutputDirect(_groups[static_cast<size_t>(_master)].node.get());
}

Engine::~Engine() {
    Stop();
    // Nothing renders any more: every object can go now.
}

// ---------------------------------------------------------------- commands and frees

uint64_t Engine::Send(Command c) {
    // Once a command waits in _overflow, later ones queue behind it even if the ring has room
    // again, or they would overtake it.
    c.seq = ++_seq;
    if (!_overflow.empty() || !_mixer.Queue().Stage(c))
        _overflow.push_back(c);
    return c.seq;
}

void Engine::Commit() {
    // A command leaves the overflow list only after the queue has taken it, so a full queue loses
    // nothing.
    while (!_overflow.empty() && _mixer.Queue().Stage(_overflow.front()))
        _overflow.pop_front();
    _mixer.Queue().Commit();
}

void Engine::Retire(Retired r) {
    // Stamped with the newest number sent, so the commands that unlink the object must be sent
    // before Retire. Otherwise CollectRetired could free it while the mixer still uses it.
    r.seq = _seq;
    _retired.push_back(std::move(r));
}

void Engine::CollectRetired() {
    // Erasing a record releases its objects here, on the calling thread, instead of on the
    // mixer's.
    const uint64_t done = _mixer.ProcessedSeq();
    std::erase_if(_retired, [done](const Retired& r) { return r.seq <= done; });
}

void Engine::Update() {
    // Everything sent since the last Update reaches the mixer in one block. Only a frame
    // that sends more than the queue holds is split, in order, over later Updates.
    Commit();
    // Without a driver nothing else would consume the queue, and retired objects would wait
    // forever.
    if (!_running)
        DrainWhileStopped();
    CollectRetired();
}

void Engine::DrainWhileStopped() {
    // The first pass runs even with an empty overflow list, because commands may already be
    // staged; each drain then makes room for the next batch.
    do {
        Commit();
        _mixer.DrainWithoutRendering();
    } while (!_overflow.empty());
}

// ---------------------------------------------------------------- drivers

void Engine::PrepareAll() {
    // Units may derive values from the sample rate, so their stored parameters are applied again
    // after Prepare. This bypasses the queue and so must not run while a driver renders.
    for (UnitRec& u : _units)
        if (u.alive && u.dsp) {
            u.dsp->Prepare(_settings.sampleRate, _settings.blockFrames);
            for (size_t i = 0; i < u.params.size(); ++i)
                u.dsp->SetParameter(static_cast<int>(i), u.params[i]);
        }
    _mixer.SetSampleRate(_settings.sampleRate);
}

// Failed doesn't mean stopped: if the audio device can't be opened, the null driver runs in its
// place and _running is true.
Result Engine::Start(DriverKind driver) {
    Stop();
    // Apply what is queued while nothing renders, so units are prepared with their state.
    DrainWhileStopped();
    Result result = Result::Ok;
    if (driver == DriverKind::Sdl) {
        int granted = 0;
        std::string error;
        if (_sdl.Open(&_mixer, _settings.sampleRate, _settings.bufferFrames, &granted, &error)) {
            // The device may grant another rate: going from 48000 to 44100 Hz turns a 500 ms echo
            // from 24000 into 22050 frames. This has to precede Resume, as PrepareAll touches the
            // units directly.
            if (granted != _settings.sampleRate) {
                _settings.sampleRate = granted;
                PrepareAll();
            }
            _driver = DriverKind::Sdl;
            _running = true;
            _sdl.Resume();
            core::Log::Infof("mixer: audio device open at {} Hz, {} frames a buffer", granted,
                             _sdl.BufferFrames());
            return Result::Ok;
        }
        core::Log::Warningf("mixer: no audio device ({}), rendering without output", error);
        driver = DriverKind::Null;
        result = Result::Failed;
    }
    _driver = driver;
    _running = true;
    // Manual starts nothing here; RenderFrames drives the mixer.
    if (driver == DriverKind::Null)
        _null.Start(&_mixer, _settings.sampleRate, _settings.bufferFrames);
    return result;
}

Result Engine::SetBufferFrames(int frames) {
    // Rejected instead of clamped, unlike the value given at construction.
    if (frames < 16 || frames > 8192)
        return Result::InvalidParam;
    _settings.bufferFrames = frames;
    // A running device is reopened with the new buffer; the graph, the voices and their
    // positions stay as they are (the output pauses for the reopening only).
    if (_running && _driver != DriverKind::Manual) {
        // After a fallback _driver is Null, so this restarts the null driver and doesn't try the
        // device again.
        const DriverKind driver = _driver;
        return Start(driver);
    }
    return Result::Ok;
}

int Engine::BufferFrames() const {
    if (_running && _driver == DriverKind::Sdl)
        return _sdl.BufferFrames();
    return _settings.bufferFrames;
}

uint64_t Engine::Underruns() const {
    // The total survives restarts: 3 underruns from stopped drivers and 2 from the running one
    // give 5.
    return _underrunsBefore + (_null.Running() ? _null.Underruns() : 0) +
           (_sdl.IsOpen() ? _sdl.Underruns() : 0);
}

MixerScheduling Engine::Scheduling() const {
    if (_null.Running())
        return _null.Scheduling();
    if (_sdl.IsOpen())
        return _sdl.Scheduling();
    return {};
}

void Engine::Stop() {
    if (!_running)
        return;
    // Read before the drivers close, since Underruns() leaves out a driver that isn't running or
    // open.
    _underrunsBefore +=
        (_null.Running() ? _null.Underruns() : 0) + (_sdl.IsOpen() ? _sdl.Underruns() : 0);
    _null.Stop();
    _sdl.Close();
    _running = false;
    _driver = DriverKind::Manual;
}

void Engine::RenderFrames(int frames, float* out) {
    if (frames <= 0)
        return;
    // Rendering here beside another driver would run the mixer from two places at once, so the
    // caller gets silence, as it does while stopped.
    if (!_running || _driver != DriverKind::Manual) {
        if (out)
            std::fill(out, out + 2 * static_cast<size_t>(frames), 0.0f);
        return;
    }
    _mixer.Render(out, frames);
}

// The change is queued, so the old observer may still be called after this returns; its user data
// must stay valid until the mixer has processed the command.
void Engine::SetOutputObserver(OutputObserver fn, void* user) {
    Command c;
    c.type = CommandType::SetObserver;
    c.observer = fn;
    c.user = user;
    Send(c);
}

// Sums living units only, so the total can fall when a unit is released.
uint64_t Engine::CustomUnitErrors() const {
    uint64_t n = 0;
    for (const UnitRec& u : _units)
        if (u.alive && u.type == UnitType::Custom)
            n += static_cast<const CustomDsp*>(u.dsp.get())->Errors();
    return n;
}

ObjectCounts Engine::CountObjects() {
    ObjectCounts n;
    for (const SoundRec& r : _sounds)
        n.sounds += r.alive ? 1 : 0;
    n.voices = ActiveVoices();
    for (const UnitRec& r : _units)
        n.units += r.alive ? 1 : 0;
    for (const GroupRec& r : _groups)
        n.groups += r.alive ? 1 : 0;
    n.pendingFrees = static_cast<int>(_retired.size());
    return n;
}

// ---------------------------------------------------------------- handles

Sound Engine::SoundHandle(int i) const {
    // The handle copies the slot's current generation, which is what makes it stale once the slot
    // moves on.
    return Sound(_owner, static_cast<uint32_t>(i), _sounds[static_cast<size_t>(i)].generation);
}
Unit Engine::UnitHandle(int i) const {
    return Unit(_owner, static_cast<uint32_t>(i), _units[static_cast<size_t>(i)].generation);
}
Group Engine::GroupHandle(int i) const {
    return Group(_owner, static_cast<uint32_t>(i), _groups[static_cast<size_t>(i)].generation);
}

// A handle with generation 3 fails once its slot holds 4, even if a new sound lives there. Units
// and groups are checked the same way.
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
    // Comparing generations keeps the end of an earlier voice in this slot from ending the current
    // one. The lookup also updates the record, so it can't be const.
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
    // The product needs 64 bits: 100000 ms at 44100 Hz is 4410000000 before the division, too
    // large for 32. Results round down and are capped at the 32-bit maximum.
    const uint64_t f = static_cast<uint64_t>(value) * static_cast<uint64_t>(rate) / 1000u;
    return static_cast<uint32_t>(std::min<uint64_t>(f, std::numeric_limits<uint32_t>::max()));
}

uint32_t Engine::FromFrames(uint32_t frames, TimeUnit unit, int rate) const {
    // An unknown rate of 0 returns the frames unchanged instead of dividing by zero. Rounding down
    // makes round trips lossy: 100 frames at 44100 Hz give 2 ms, which converts back to 88 frames.
    if (unit == TimeUnit::PcmFrames || rate <= 0)
        return frames;
    return static_cast<uint32_t>(static_cast<uint64_t>(frames) * 1000u /
                                 static_cast<uint64_t>(rate));
}

}  // namespace mixer
