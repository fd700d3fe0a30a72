#include "os/ClipPlayer.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <utility>
#include <vector>

#include "codec/Mp3Decoder.h"
#include "core/Async.h"
#include "core/Log.h"
#include "core/TestResets.h"
#include "mixer/System.h"

namespace os {

namespace {

// The clip lives in the mixer as one sound; its voice exists from the first Play until a
// Stop, the end of the clip or the next clip. Without a voice the position is kept here.
struct ClipState {
    mixer::System* system = nullptr;  // where group, sound and voice live (null: none)
    mixer::Group group;               // the player's own side output
    mixer::Sound sound;
    mixer::Voice voice;
    bool hasClip = false;
    bool hasVoice = false;  // voice was made for the current clip and not let go
    bool playing = false;
    int rate = 0;
    uint32_t frames = 0;
    uint32_t position = 0;  // frames, while there is no voice
    uint64_t loads = 0;     // the latest Load wins

    // A voice that went stale on its own reached the end of the clip.
    void Sync() {
        if (!hasVoice)
            return;
        bool stillThere = false;
        if (voice.IsPlaying(&stillThere) == mixer::Result::Ok && stillThere)
            return;
        hasVoice = false;
        playing = false;
        position = frames;
    }

    void DropVoice() {
        if (hasVoice)
            voice.Stop();
        hasVoice = false;
        playing = false;
        voice = mixer::Voice();
    }

    // Frees everything held in the system (which must still be alive) and forgets the clip.
    void Detach() {
        if (system) {
            DropVoice();
            if (hasClip)
                sound.Release();
            if (group.IsValid())
                group.Release();
        }
        system = nullptr;
        group = mixer::Group();
        sound = mixer::Sound();
        voice = mixer::Voice();
        hasClip = hasVoice = playing = false;
        rate = 0;
        frames = 0;
        position = 0;
    }

    // Tests: the system may be gone already; forgets the handles without using them.
    void Forget() {
        system = nullptr;
        Detach();
    }
};

mixer::System* g_system = nullptr;
// Every live player, so that a change of system can detach them all.
std::vector<ClipState*>& Players() {
    static auto* players = new std::vector<ClipState*>();
    return *players;
}

// Decodes on a worker and installs the clip back on the main thread. Holds the player's
// state weakly: the player may be destroyed while the file decodes.
core::Task<void> LoadClip(std::weak_ptr<ClipState> state, std::string path, uint64_t load) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        throw std::runtime_error("file not found: " + path);
    auto decoding = core::RunOnWorker(
        [path] { return std::make_shared<codec::PcmBuffer>(codec::DecodeMp3File(path)); });
    std::shared_ptr<codec::PcmBuffer> pcm = co_await decoding;
    std::shared_ptr<ClipState> impl = state.lock();
    if (!impl || impl->loads != load)
        co_return;  // the player went away, or a later load replaces this one
    mixer::System* system = g_system;
    if (!system)
        throw std::runtime_error("cannot play " + path + ": no audio output");
    if (impl->system != system)
        impl->Detach();
    impl->system = system;
    if (!impl->group.IsValid() &&
        system->CreateSideOutputGroup("clip player", &impl->group) != mixer::Result::Ok)
        throw std::runtime_error("cannot play " + path + ": no output group");
    const int rate = pcm->sampleRate;
    const auto frames = static_cast<uint32_t>(pcm->Frames());
    mixer::Sound sound;
    const mixer::Result made =
        system->CreateSoundFromPcm(std::move(pcm->samples), pcm->channels, rate, false, &sound);
    if (made != mixer::Result::Ok)
        throw std::runtime_error("cannot play " + path + ": " + mixer::ToString(made));
    impl->DropVoice();
    if (impl->hasClip)
        impl->sound.Release();
    impl->sound = sound;
    impl->hasClip = true;
    impl->rate = rate;
    impl->frames = frames;
    impl->position = 0;
}

}  // namespace

struct ClipPlayer::Impl {
    std::shared_ptr<ClipState> state = std::make_shared<ClipState>();
};

void ClipPlayer::SetSystem(mixer::System* system) {
    static const bool resets = [] {
        // A test that leaves its system set would hand the next test a dead one.
        core::TestResets::Add([] {
            for (ClipState* player : Players())
                player->Forget();
            g_system = nullptr;
        });
        return true;
    }();
    (void)resets;
    if (system == g_system)
        return;
    for (ClipState* player : Players())
        player->Detach();
    g_system = system;
}

mixer::System* ClipPlayer::GetSystem() {
    return g_system;
}

ClipPlayer::ClipPlayer() : _impl(std::make_unique<Impl>()) {
    Players().push_back(_impl->state.get());
}

ClipPlayer::~ClipPlayer() {
    _impl->state->Detach();
    std::erase(Players(), _impl->state.get());
}

core::Task<void> ClipPlayer::Load(const std::string& path) {
    // Whatever plays stops at once; the clip stays until the new one has decoded.
    Pause();
    return LoadClip(_impl->state, path, ++_impl->state->loads);
}

bool ClipPlayer::HasClip() const {
    return _impl->state->hasClip;
}

double ClipPlayer::LengthSeconds() const {
    return _impl->state->hasClip ? static_cast<double>(_impl->state->frames) / _impl->state->rate
                                 : 0.0;
}

double ClipPlayer::PositionSeconds() const {
    ClipState& p = *_impl->state;
    if (!p.hasClip)
        return 0.0;
    p.Sync();
    uint32_t frames = p.position;
    if (p.hasVoice)
        p.voice.GetPosition(&frames, mixer::TimeUnit::PcmFrames);
    return static_cast<double>(std::min(frames, p.frames)) / p.rate;
}

void ClipPlayer::SetPositionSeconds(double seconds) {
    ClipState& p = *_impl->state;
    if (!p.hasClip || std::isnan(seconds))
        return;
    p.Sync();
    const double clamped = std::clamp(seconds, 0.0, LengthSeconds());
    const auto frame = static_cast<uint32_t>(
        std::min<double>(std::llround(clamped * p.rate), static_cast<double>(p.frames)));
    if (frame >= p.frames) {
        // The very end: nothing is left to play.
        p.DropVoice();
        p.position = p.frames;
        return;
    }
    if (p.hasVoice)
        p.voice.SetPosition(frame, mixer::TimeUnit::PcmFrames);
    else
        p.position = frame;
}

void ClipPlayer::Play() {
    ClipState& p = *_impl->state;
    if (!p.hasClip || !p.system)
        return;
    p.Sync();
    if (!p.hasVoice) {
        // From the end of the clip, playing starts it again.
        const uint32_t start = p.position >= p.frames ? 0 : p.position;
        mixer::Voice v;
        if (p.system->PlaySound(p.sound, p.group, true, &v) != mixer::Result::Ok) {
            core::Log::Warning("ClipPlayer: no voice free to play the clip");
            return;
        }
        // Most important: the launchpad's one-shots never take the playback's voice.
        v.SetPriority(mixer::kMostImportantVoicePriority);
        if (start > 0)
            v.SetPosition(start, mixer::TimeUnit::PcmFrames);
        p.voice = v;
        p.hasVoice = true;
        p.position = start;
    }
    p.voice.SetPaused(false);
    p.playing = true;
}

void ClipPlayer::Pause() {
    ClipState& p = *_impl->state;
    p.Sync();
    if (p.hasVoice)
        p.voice.SetPaused(true);
    p.playing = false;
}

void ClipPlayer::Stop() {
    ClipState& p = *_impl->state;
    p.Sync();
    p.DropVoice();
    p.position = 0;
}

bool ClipPlayer::IsPlaying() const {
    _impl->state->Sync();
    return _impl->state->playing;
}

}  // namespace os
