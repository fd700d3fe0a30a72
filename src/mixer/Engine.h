#pragma once
// The main thread's side of the system: tables of sounds, voices, units and groups with
// generation-checked slots, the command sender (with an overflow list so a full queue
// never blocks or loses a command), the drivers, and the list of objects waiting until
// the mixer has let go of them. Engine.cpp holds the commands, drivers and handle lookup;
// EngineSounds.cpp, EngineVoices.cpp, EngineUnits.cpp and EngineGroups.cpp the objects.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "mixer/Command.h"
#include "mixer/Group.h"
#include "mixer/Mixer.h"
#include "mixer/NullDriver.h"
#include "mixer/Schedule.h"
#include "mixer/SdlDriver.h"
#include "mixer/Sound.h"
#include "mixer/Types.h"
#include "mixer/Unit.h"
#include "mixer/Voice.h"

namespace mixer {

class Dsp;
class GroupNode;
class SoundData;
class System;

class Engine {
  public:
    Engine(System* owner, SystemSettings settings);
    ~Engine();

    // System
    Result Start(DriverKind driver);
    void Stop();
    bool IsRunning() const { return _running; }
    DriverKind Driver() const { return _driver; }
    SystemSettings Settings() const { return _settings; }
    void Update();
    void RenderFrames(int frames, float* out);
    void SetOutputObserver(OutputObserver fn, void* user);
    Result CreateGroup(const char* name, Group* group);
    Result CreateSideOutputGroup(const char* name, Group* group);
    Group MasterGroup() const;
    Group OutputGroup() const;
    Result SetOutputGroup(Group group);
    Result CreateSound(std::vector<uint8_t>&& bytes, bool looping, Sound* sound);
    Result CreateSoundFromPcm(std::vector<int16_t>&& pcm, int channels, int rate, bool looping,
                              Sound* sound);
    Result PlaySound(Sound sound, Group group, bool paused, Voice* voice);
    Result CreateUnit(UnitType type, Unit* unit);
    Result CreateCustomUnit(ReadCallback callback, void* user, Unit* unit);
    int ActiveVoices();
    uint64_t StolenVoices() const { return _stolen; }
    uint64_t ScheduleOverflows() const { return _mixer.ScheduleOverflows(); }
    uint64_t CustomUnitErrors() const;
    uint64_t RenderedFrames() const { return _mixer.RenderedFrames(); }
    uint64_t RenderCalls() const { return _mixer.RenderCalls(); }
    int64_t WorstRenderNs() const { return _mixer.WorstRenderNs(); }
    ObjectCounts CountObjects();
    Result SetBufferFrames(int frames);
    int BufferFrames() const;
    uint64_t Underruns() const;
    MixerScheduling Scheduling() const;
    int64_t BlockOutputTime() const { return _mixer.BlockOutputTime(); }

    // Sound
    Result SoundOpenState(const Sound& s, OpenState* state) const;
    Result SoundLength(const Sound& s, uint32_t* length, TimeUnit unit) const;
    Result SoundFormat(const Sound& s, int* rate, int* channels) const;
    Result SoundLooping(const Sound& s, bool* looping) const;
    Result SoundSamples(const Sound& s, SoundPcm* pcm) const;
    Result SoundRelease(const Sound& s);
    bool SoundValid(const Sound& s) const;

    // Voice
    Result VoiceSetVolume(const Voice& v, float volume);
    Result VoiceGetVolume(const Voice& v, float* volume);
    Result VoiceSetPaused(const Voice& v, bool paused);
    Result VoiceGetPaused(const Voice& v, bool* paused);
    Result VoiceSetVolumeAt(const Voice& v, float volume, const Schedule& at);
    Result VoiceSetPausedAt(const Voice& v, bool paused, const Schedule& at);
    Result VoiceSetPosition(const Voice& v, uint32_t position, TimeUnit unit);
    Result VoiceGetPosition(const Voice& v, uint32_t* position, TimeUnit unit);
    Result VoicePositions(const Voice* voices, size_t count, uint32_t* positions, TimeUnit unit,
                          int64_t* outputNs = nullptr);
    Result VoiceSetLoopPoints(const Voice& v, uint32_t start, TimeUnit su, uint32_t end,
                              TimeUnit eu);
    Result VoiceGetLoopPoints(const Voice& v, uint32_t* start, TimeUnit su, uint32_t* end,
                              TimeUnit eu);
    Result VoiceSetPriority(const Voice& v, int priority);
    Result VoiceGetPriority(const Voice& v, int* priority);
    Result VoiceStop(const Voice& v);
    Result VoiceIsPlaying(const Voice& v, bool* playing);

    // Unit
    Result UnitSetParameter(const Unit& u, int index, float value);
    Result UnitGetParameter(const Unit& u, int index, float* value) const;
    Result UnitNumParameters(const Unit& u, int* count) const;
    Result UnitGetType(const Unit& u, UnitType* type) const;
    Result UnitSetBypass(const Unit& u, bool bypass);
    Result UnitGetBypass(const Unit& u, bool* bypass) const;
    Result UnitSetBypassAt(const Unit& u, bool bypass, const Schedule& at);
    Result UnitReset(const Unit& u);
    Result UnitSetMetering(const Unit& u, bool input, bool output);
    Result UnitGetMetering(const Unit& u, MeterInfo* input, MeterInfo* output) const;
    Result UnitRelease(const Unit& u);
    bool UnitValid(const Unit& u) const;

    // Group
    Result GroupSetVolume(const Group& g, float volume);
    Result GroupGetVolume(const Group& g, float* volume) const;
    Result GroupSetPitch(const Group& g, float pitch);
    Result GroupGetPitch(const Group& g, float* pitch) const;
    Result GroupAddGroup(const Group& g, const Group& child);
    Result GroupGetUnit(const Group& g, int position, Unit* unit) const;
    Result GroupAddUnit(const Group& g, int position, const Unit& unit);
    Result GroupRemoveUnit(const Group& g, const Unit& unit);
    Result GroupNumUnits(const Group& g, int* count) const;
    Result GroupName(const Group& g, const char** name) const;
    Result GroupParent(const Group& g, Group* parent) const;
    Result GroupRelease(const Group& g);
    bool GroupValid(const Group& g) const;

  private:
    struct SoundRec {
        uint32_t generation = 1;
        bool alive = false;
        bool looping = false;
        std::shared_ptr<SoundData> data;
    };
    struct VoiceRec {
        uint32_t generation = 0;
        bool active = false;
        int sound = -1;
        int group = -1;
        float volume = 1.0f;
        bool paused = false;
        uint32_t loopStart = 0, loopEnd = 0;
        int sampleRate = 0;
        uint32_t frames = 0;
        uint64_t order = 0;
        int priority = kDefaultVoicePriority;
        uint64_t positionSeq = 0;  // command that set the position last
        uint32_t position = 0;
    };
    struct UnitRec {
        uint32_t generation = 1;
        bool alive = false;
        UnitType type = UnitType::Custom;
        std::unique_ptr<Dsp> dsp;
        std::vector<float> params;
        bool bypass = false;
        bool meterIn = false, meterOut = false;
        int group = -1;  // chain it sits in
        bool fader = false;
    };
    struct GroupRec {
        uint32_t generation = 1;
        bool alive = false;
        std::string name;
        std::unique_ptr<GroupNode> node;
        int parent = -1;
        std::vector<int> children;
        std::vector<int> chain;  // unit indices, 0 nearest the output
        float volume = 1.0f, pitch = 1.0f;
        int fader = -1;
        bool side = false;  // a side output: a root added to the output beside the output group
    };
    struct Retired {
        uint64_t seq = 0;
        std::unique_ptr<Dsp> dsp;
        std::unique_ptr<GroupNode> node;
        std::shared_ptr<SoundData> sound;
    };

    // A slot's next generation; 0 is never used, so a default handle never matches.
    static uint32_t NextGeneration(uint32_t g) { return g + 1 == 0 ? 1 : g + 1; }

    // Fills the schedule of c from at: false (nothing sent) for a stale reference or a
    // position past its sound (*refused says which).
    bool ScheduleCommand(Command& c, const Schedule& at, Result* refused);
    // Stages a command; the mixer sees it from the next Commit on.
    uint64_t Send(Command c);
    // Hands every staged command (and what the overflow list can add) to the mixer at once.
    void Commit();
    // Applies every command while no driver renders.
    void DrainWhileStopped();
    void Retire(Retired r);
    void CollectRetired();
    bool RendersNow() const { return _running; }

    SoundRec* LiveSound(const Sound& s);
    const SoundRec* LiveSound(const Sound& s) const;
    VoiceRec* LiveVoice(const Voice& v);
    UnitRec* LiveUnit(const Unit& u);
    const UnitRec* LiveUnit(const Unit& u) const;
    GroupRec* LiveGroup(const Group& g);
    const GroupRec* LiveGroup(const Group& g) const;
    Sound SoundHandle(int index) const;
    Unit UnitHandle(int index) const;
    Group GroupHandle(int index) const;

    int NewSoundSlot();
    int NewUnitSlot(UnitType type, std::unique_ptr<Dsp> dsp);
    int NewGroup(const std::string& name, int parent);
    void StopVoice(int slot);
    void PrepareAll();
    uint32_t ToFrames(uint32_t value, TimeUnit unit, int rate) const;
    uint32_t FromFrames(uint32_t frames, TimeUnit unit, int rate) const;

    System* _owner;
    SystemSettings _settings;
    Mixer _mixer;
    std::deque<Command> _overflow;
    uint64_t _seq = 0;
    std::vector<Retired> _retired;

    std::vector<SoundRec> _sounds;
    std::vector<VoiceRec> _voices;
    std::vector<UnitRec> _units;
    std::vector<GroupRec> _groups;
    std::vector<int> _freeSounds, _freeUnits, _freeGroups;
    int _master = -1;
    int _output = -1;
    uint64_t _voiceOrder = 0;
    uint64_t _stolen = 0;

    bool _running = false;
    DriverKind _driver = DriverKind::Manual;
    NullDriver _null;
    SdlDriver _sdl;
    uint64_t _underrunsBefore = 0;  // of drivers stopped since construction
};

}  // namespace mixer
