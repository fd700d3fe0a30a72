/*
 * Public face of the mixer: nearly every call goes straight to the one Engine this object owns,
 * and its result comes back unchanged. The work done here is at the edges, where optional outputs
 * are skipped when null and borrowed sample or file memory is checked and copied before the engine
 * takes it over. Handles reach the same engine through Impl.
 */
#include "mixer/System.h"

#include "mixer/Engine.h"

namespace mixer {

// The engine is given this object's address, which stays valid because a System cannot be copied
// or moved.
System::System(SystemSettings settings) : _engine(std::make_unique<Engine>(this, settings)) {}
// Defined here, where Engine is a complete type; the header only declares it, and unique_ptr could
// not delete it there.
System::~System() = default;

Result System::Start(DriverKind driver) {
    return _engine->Start(driver);
}
void System::Stop() {
    _engine->Stop();
}
bool System::IsRunning() const {
    return _engine->IsRunning();
}
DriverKind System::Driver() const {
    return _engine->Driver();
}
SystemSettings System::Settings() const {
    return _engine->Settings();
}

// Either pointer may be null when the caller wants just the other value. The answer comes from the
// engine's current settings, so the rate can differ before and after Start.
Result System::GetSoftwareFormat(int* sampleRate, int* channels) const {
    const SystemSettings s = _engine->Settings();
    if (sampleRate)
        *sampleRate = s.sampleRate;
    if (channels)
        *channels = s.channels;
    return Result::Ok;
}

void System::Update() {
    _engine->Update();
}
void System::RenderFrames(int frames, float* out) {
    _engine->RenderFrames(frames, out);
}
void System::SetOutputObserver(OutputObserver fn, void* user) {
    _engine->SetOutputObserver(fn, user);
}

Result System::CreateGroup(const char* name, Group* group) {
    return _engine->CreateGroup(name, group);
}
Result System::CreateSideOutputGroup(const char* name, Group* group) {
    return _engine->CreateSideOutputGroup(name, group);
}
Group System::MasterGroup() {
    return _engine->MasterGroup();
}
Result System::SetOutputGroup(Group group) {
    return _engine->SetOutputGroup(group);
}
Group System::OutputGroup() {
    return _engine->OutputGroup();
}

// Null data is refused only with a nonzero size; null with size 0 goes on to the engine as an
// empty vector. A refusal also resets the caller's handle, so an older sound left in it is not
// mistaken for the new one.
Result System::CreateSound(const uint8_t* data, size_t size, bool looping, Sound* sound) {
    if (!data && size > 0) {
        if (sound)
            *sound = Sound();
        return Result::InvalidParam;
    }
    // The decode runs on a worker after this call may have returned, so the engine gets its own
    // copy and the caller can free data at once.
    std::vector<uint8_t> copy(data, data + size);
    return _engine->CreateSound(std::move(copy), looping, sound);
}
Result System::CreateSound(std::vector<uint8_t>&& owned, bool looping, Sound* sound) {
    return _engine->CreateSound(std::move(owned), looping, sound);
}
// Null samples are refused even for 0 frames. The channel count is checked before it is used to
// size the copy, as a wrong one would read past the caller's array.
Result System::CreateSoundFromPcm(const int16_t* interleaved, size_t frames, int channels,
                                  int sampleRate, bool looping, Sound* sound) {
    if (!interleaved || channels < 1 || channels > 2) {
        if (sound)
            *sound = Sound();
        return Result::InvalidParam;
    }
    // The length is in samples, not frames: 1000 stereo frames copy 2000 values.
    std::vector<int16_t> copy(interleaved, interleaved + frames * static_cast<size_t>(channels));
    return _engine->CreateSoundFromPcm(std::move(copy), channels, sampleRate, looping, sound);
}
// No frame count is passed on, so the length follows from the vector's size and the channel count.
// Arguments are not checked here; the engine's result tells whether they were accepted.
Result System::CreateSoundFromPcm(std::vector<int16_t>&& interleaved, int channels, int sampleRate,
                                  bool looping, Sound* sound) {
    return _engine->CreateSoundFromPcm(std::move(interleaved), channels, sampleRate, looping,
                                       sound);
}
Result System::PlaySound(Sound sound, Group group, bool paused, Voice* voice) {
    return _engine->PlaySound(sound, group, paused, voice);
}
Result System::GetVoicePositions(const Voice* voices, size_t count, uint32_t* positions,
                                 TimeUnit unit) {
    return _engine->VoicePositions(voices, count, positions, unit);
}
// Differs from the overload above just by passing outputNs, so that positions and their output
// time come from one engine call; fetching the time separately could pair it with another block.
Result System::GetVoicePositions(const Voice* voices, size_t count, uint32_t* positions,
                                 TimeUnit unit, int64_t* outputNs) {
    return _engine->VoicePositions(voices, count, positions, unit, outputNs);
}
Result System::CreateUnit(UnitType type, Unit* unit) {
    return _engine->CreateUnit(type, unit);
}
Result System::CreateCustomUnit(ReadCallback callback, void* user, Unit* unit) {
    return _engine->CreateCustomUnit(callback, user, unit);
}

int System::ActiveVoices() const {
    return _engine->ActiveVoices();
}
uint64_t System::StolenVoices() const {
    return _engine->StolenVoices();
}
uint64_t System::ScheduleOverflows() const {
    return _engine->ScheduleOverflows();
}
uint64_t System::CustomUnitErrors() const {
    return _engine->CustomUnitErrors();
}
uint64_t System::RenderedFrames() const {
    return _engine->RenderedFrames();
}

uint64_t System::RenderCalls() const {
    return _engine->RenderCalls();
}

int64_t System::WorstRenderNs() const {
    return _engine->WorstRenderNs();
}
ObjectCounts System::CountObjects() const {
    return _engine->CountObjects();
}
Result System::SetBufferFrames(int frames) {
    return _engine->SetBufferFrames(frames);
}
int System::BufferFrames() const {
    return _engine->BufferFrames();
}
MixerScheduling System::Scheduling() const {
    return _engine->Scheduling();
}

uint64_t System::Underruns() const {
    return _engine->Underruns();
}
int64_t System::BlockOutputTime() const {
    return _engine->BlockOutputTime();
}

}  // namespace mixer
