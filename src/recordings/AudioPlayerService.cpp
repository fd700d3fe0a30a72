/*
 * Keeps a single clip loaded and turns calls from views into calls on one audio player. Initialize
 * has to find or create that player first; until then the playback calls do nothing and LoadAudio
 * only logs an error. Each load unlinks the previous user, takes a number from the load counter
 * and decodes while suspended. The number is checked on resuming, so that only the newest load
 * writes the file name and length.
 */
#include "recordings/AudioPlayerService.h"

#include <exception>
#include <filesystem>

#include "core/Log.h"
#include "core/TestResets.h"
#include "scene/SceneObject.h"

namespace recordings {

AudioPlayerService::AudioPlayerService() {
    // The service lives for the process; a test binary starts each test without the
    // previous test's callback, clip or player.
    core::TestResets::Add([this] { Reset(); });
}

void AudioPlayerService::Reset() {
    _onUnlinked = nullptr;
    _audioSource.Reset();
    _audioLength = 0;
    _loadedFilename.clear();
    // Makes a load still suspended in LoadAudio outdated, so it cannot fill in the state just
    // cleared.
    ++_loads;
}

core::Task<void> AudioPlayerService::Initialize(scene::Component& audioSourceHolder) {
    if (_audioSource)
        co_return;
    scene::SceneObject* holder = audioSourceHolder.Object();
    if (!holder)
        co_return;
    ui::AudioSource* source = holder->GetComponent<ui::AudioSource>();
    if (!source)
        source = holder->AddComponent<ui::AudioSource>();
    _audioSource = scene::Ref<ui::AudioSource>(source);
    // A new player holds no clip.
    _audioLength = 0;
    _loadedFilename.clear();
}

os::ClipPlayer* AudioPlayerService::Player() const {
    ui::AudioSource* source = _audioSource.Get();
    return source ? &source->Player() : nullptr;
}

core::Task<void> AudioPlayerService::LoadAudio(std::string filename,
                                               std::function<void()> onUnlinked) {
    if (_onUnlinked) {
        // The callback may load again (and replace _onUnlinked): call a copy.
        auto previous = std::move(_onUnlinked);
        // A moved-from std::function has an unspecified value, so it is emptied explicitly before
        // the callback can start another load.
        _onUnlinked = nullptr;
        previous();
    }
    _onUnlinked = std::move(onUnlinked);
    // Taken after the callback has run: if that started a load of its own, this one gets the
    // higher number and wins.
    const uint64_t load = ++_loads;
    Pause();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(filename, ec)) {
        core::Log::Error("file not found: " + filename);
        co_return;
    }
    if (!Player()) {
        _loadedFilename.clear();
        _audioLength = 0;
        core::Log::Error("cannot play " + filename +
                         ": no audio player (the main scene sets it up)");
        co_return;
    }
    auto loading = Player()->Load(filename);
    try {
        co_await loading;
    } catch (const std::exception& e) {
        core::Log::Error(e.what());
    }
    if (load != _loads)
        co_return;  // a later load replaces this one
    // Looked up again because the audio source may have gone while the load was suspended.
    os::ClipPlayer* player = Player();
    if (loading.IsSucceeded() && player && player->HasClip())
        _loadedFilename = filename;
    // Runs after a failed decode too, so the length describes whatever clip the player holds now.
    _audioLength = player ? player->LengthSeconds() * kAudioLengthFactor : 0;
}

float AudioPlayerService::GetPositionSeconds() const {
    os::ClipPlayer* player = Player();
    return player ? static_cast<float>(player->PositionSeconds()) : 0.0f;
}

float AudioPlayerService::GetPosition01() const {
    // Avoids dividing by zero while no clip is loaded.
    if (!(_audioLength > 0))
        return 0;
    return static_cast<float>(GetPositionSeconds() / _audioLength);
}

// The fraction is scaled by the clip length: 0.25 of a 120 s clip seeks to 30 s.
void AudioPlayerService::SetPosition01(float pos) {
    if (os::ClipPlayer* player = Player())
        player->SetPositionSeconds(_audioLength * pos);
}

void AudioPlayerService::Play() {
    if (os::ClipPlayer* player = Player())
        player->Play();
}

void AudioPlayerService::Pause() {
    if (os::ClipPlayer* player = Player())
        player->Pause();
}

void AudioPlayerService::Stop() {
    if (os::ClipPlayer* player = Player())
        player->Stop();
}

bool AudioPlayerService::IsPlaying() const {
    os::ClipPlayer* player = Player();
    return player && player->IsPlaying();
}

}  // namespace recordings
