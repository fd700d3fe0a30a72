#pragma once
// The mixing system: owns groups, sounds, voices and units, renders the mix through one
// of three drivers (SDL2 device, real-time null thread, manual) and frees released
// objects on the main thread once the mixer has let go of them. See docs/mixer.md.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "mixer/Group.h"
#include "mixer/MixerScheduling.h"
#include "mixer/Sound.h"
#include "mixer/Types.h"
#include "mixer/Unit.h"
#include "mixer/Voice.h"

namespace mixer {

class Engine;

class System {
  public:
    explicit System(SystemSettings settings = {});
    ~System();
    System(const System&) = delete;
    System& operator=(const System&) = delete;

    // Sdl: opens the default device and adopts the rate it grants; without a device it
    // falls back to the Null driver and answers Failed. Null: own thread paced by the
    // steady clock. Manual: renders only in RenderFrames. A running driver is stopped first.
    Result Start(DriverKind driver);
    void Stop();
    bool IsRunning() const;
    DriverKind Driver() const;
    SystemSettings Settings() const;  // sampleRate is the real output rate after Start
    Result GetSoftwareFormat(int* sampleRate, int* channels) const;
    // Main thread, once per frame: hands every call made since the last Update to the
    // mixer at once (they take effect together, in one block), then frees what the mixer
    // has let go of. Nothing reaches the mixer between two Updates.
    void Update();
    // Manual driver only: renders frames (in blocks of at most blockFrames) into
    // outInterleaved (frames x 2 floats) if it is not null, on the calling thread, which
    // is then the mixer thread: the main thread, or one thread of the caller's own standing
    // in for a device. Other drivers: the output is zeroed and nothing is rendered.
    void RenderFrames(int frames, float* outInterleaved);
    // Called on the mixer thread with every rendered output block.
    void SetOutputObserver(OutputObserver fn, void* user);

    Result CreateGroup(const char* name, Group* group);  // attached below the output group
    // Addition: a side output, a root group heard beside the output group: the mixer
    // renders it after the output group (and its chain) and adds it to the output before
    // the output observer and the device. SetOutputGroup never moves it, and the output
    // group's volume and units never touch it. It cannot become the output group or a
    // child (InvalidParam); groups may be added below it. Release it like any group.
    Result CreateSideOutputGroup(const char* name, Group* group);
    Group MasterGroup();
    Result SetOutputGroup(Group group);  // detaches it from its parent; the output reads it
    Group OutputGroup();

    // Copies (or takes ownership of) an Ogg Vorbis file in memory and decodes it on a
    // worker; poll Sound::GetOpenState.
    Result CreateSound(const uint8_t* data, size_t size, bool looping, Sound* sound);
    Result CreateSound(std::vector<uint8_t>&& owned, bool looping, Sound* sound);
    // Addition: a sound from 16-bit interleaved PCM (1 or 2 channels), Ready at once.
    Result CreateSoundFromPcm(const int16_t* interleaved, size_t frames, int channels,
                              int sampleRate, bool looping, Sound* sound);
    // The same, taking the samples over without a copy (a long recording).
    Result CreateSoundFromPcm(std::vector<int16_t>&& interleaved, int channels, int sampleRate,
                              bool looping, Sound* sound);
    // A new voice at the default priority; when every slot is busy it takes the slot of a
    // voice no more important (see Types.h), and answers Failed if there is none.
    Result PlaySound(Sound sound, Group group, bool paused, Voice* voice);
    // The positions of several voices as of one and the same mixer block, so voices that
    // run in step read in step. A stale handle leaves its entry untouched and makes the
    // call answer InvalidHandle; the other entries are still filled.
    Result GetVoicePositions(const Voice* voices, size_t count, uint32_t* positions, TimeUnit unit);
    // The same, with the steady-clock time at which the frames at those positions leave the
    // output (the end of the block they are read after; 0 for the manual driver).
    Result GetVoicePositions(const Voice* voices, size_t count, uint32_t* positions, TimeUnit unit,
                             int64_t* outputNs);
    Result CreateUnit(UnitType type, Unit* unit);
    Result CreateCustomUnit(ReadCallback callback, void* user, Unit* unit);

    // Diagnostics: voices currently held, voices stolen so far, custom unit errors, frames
    // rendered, the objects the system holds.
    int ActiveVoices() const;
    uint64_t StolenVoices() const;
    uint64_t CustomUnitErrors() const;
    uint64_t RenderedFrames() const;
    // Output blocks rendered so far and the longest a block took to mix, in nanoseconds.
    uint64_t RenderCalls() const;
    int64_t WorstRenderNs() const;
    ObjectCounts CountObjects() const;
    // Scheduled changes applied at once because the mixer's store of waiting ones was full.
    uint64_t ScheduleOverflows() const;

    // The output device's buffer, in frames (what the device granted while one is open).
    // Setting it reopens a running device or null driver with the new size, keeping every
    // group, sound and voice; InvalidParam outside 16..8192.
    Result SetBufferFrames(int frames);
    int BufferFrames() const;
    // Buffers the output was not ready for in time, over the system's life (see the
    // drivers: the null driver paces a virtual device, the SDL device is watched for gaps).
    uint64_t Underruns() const;
    // What the thread that mixes got when it asked for real-time scheduling (null and SDL
    // drivers; kNotYet before it has asked and for the manual driver).
    MixerScheduling Scheduling() const;
    // Mixer thread, in an output observer: when the first frame of the block being rendered
    // leaves the output, in steady-clock nanoseconds (0 for the manual driver).
    int64_t BlockOutputTime() const;

    Engine& Impl() const { return *_engine; }

  private:
    std::unique_ptr<Engine> _engine;
};

}  // namespace mixer
