// The metronome: a click track as long as the sync loop, looping on a voice started with
// the loops, so its clicks fall on the beat clock's frames for as long as the loops run.
// Switching it on or off changes only its group's volume: the voice never stops, and the
// clicks stay in phase.

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/ClickTrack.h"
#include "engine/SoundEngineController.h"

namespace engine {

void SoundEngineController::InitMetronome() {
    _audioSystem->CreateSideOutputGroup("metronome-out", &_metronomeOutGroup);
    _audioSystem->CreateGroup("metronome", &_metronomeGroup);
    _metronomeOutGroup.AddGroup(_metronomeGroup, true);
    _metronomeGroup.SetVolume(0.0f);
    _metronomeLevel = 0.0f;
    _metronomeInMaster = false;
    _metronomeMute = 1.0f;
}

int SoundEngineController::SyncLoopSoundId() const {
    for (int id = _slots() - 1; id >= 0; --id) {
        if (_soundTypes[id] != SoundType::LOOP)
            continue;
        mixer::OpenState state = mixer::OpenState::Error;
        if (_sounds[id].GetOpenState(&state) == mixer::Result::Ok &&
            state == mixer::OpenState::Ready)
            return id;
    }
    return -1;
}

bool SoundEngineController::StartMetronomeVoice(const mixer::Schedule* at) {
    if (!_metronomeSound.IsValid()) {
        const int sync = SyncLoopSoundId();
        if (sync < 0)
            return false;
        if (!MakeClickTrack(sync, &_metronomeSound))
            return false;
    }
    bool playing = false;
    if (_metronomeVoice.IsPlaying(&playing) == mixer::Result::Ok && playing) {
        _metronomeVoice.SetPosition(0, mixer::TimeUnit::PcmFrames);
        return true;
    }
    // Unpaused from the start, at full gain at once: the first click is whole. (Or paused
    // until the loops' scheduled start, on the same sample.)
    if (_audioSystem->PlaySound(_metronomeSound, _metronomeGroup, at != nullptr,
                                &_metronomeVoice) != mixer::Result::Ok)
        return false;
    if (at)
        _metronomeVoice.SetPausedAt(false, *at);
    _metronomeVoice.SetPriority(mixer::kMostImportantVoicePriority);
    _metronomeVoiceLevel = FULL_VOLUME;
    return true;
}

bool SoundEngineController::MakeClickTrack(int sync, mixer::Sound* sound) {
    // The bars are the kit's sync loop's; the length and rate are those of the sound the
    // sync loop plays now (stretched to another tempo, or the kit's own).
    uint32_t kitFrames = 0, frames = 0;
    int kitRate = 0, rate = 0, channels = 0;
    const mixer::Sound playing = PlayingSound(sync);
    if (_sounds[sync].GetLength(&kitFrames, mixer::TimeUnit::PcmFrames) != mixer::Result::Ok ||
        _sounds[sync].GetFormat(&kitRate, &channels) != mixer::Result::Ok || kitFrames == 0 ||
        playing.GetLength(&frames, mixer::TimeUnit::PcmFrames) != mixer::Result::Ok ||
        playing.GetFormat(&rate, &channels) != mixer::Result::Ok || frames == 0)
        return false;
    // The sync loop's own length and rate: the click voice advances exactly as the loops do
    // and wraps with the sync loop, whatever its number of bars.
    const int bars = ClickTrack::BarsOf(kitFrames, kitRate, _bpm);
    std::vector<int16_t> pcm = ClickTrack::Make(frames, rate, bars);
    if (_audioSystem->CreateSoundFromPcm(std::move(pcm), 1, rate, true, sound) != mixer::Result::Ok)
        return false;
    _clickTrackFrames = frames;
    _clickTrackBars = bars;
    _clickTrackRate = rate;
    return true;
}

bool SoundEngineController::ArmClickTrackSwitch(int sync, uint32_t position,
                                                const mixer::Schedule& at) {
    bool playing = false;
    if (!_metronomeSound.IsValid() || _metronomeVoice.IsPlaying(&playing) != mixer::Result::Ok ||
        !playing)
        return false;
    // Made for the sounds the loops switch to: PlayingSound answers the next ones meanwhile.
    const mixer::Sound current = _stretched[sync];
    _stretched[sync] = _nextSounds[sync];
    const uint32_t frames = _clickTrackFrames;
    const bool made = MakeClickTrack(sync, &_armedClickSound);
    _stretched[sync] = current;
    const uint32_t nextFrames = _clickTrackFrames;
    _clickTrackFrames = frames;
    if (!made)
        return false;
    if (_audioSystem->PlaySound(_armedClickSound, _metronomeGroup, true, &_armedClickVoice) !=
        mixer::Result::Ok) {
        _armedClickSound.Release();
        return false;
    }
    _armedClickFrames = nextFrames;
    _armedClickVoice.SetPriority(mixer::kMostImportantVoicePriority);
    _armedClickVoice.SetPosition(nextFrames > 0 ? position % nextFrames : 0,
                                 mixer::TimeUnit::PcmFrames);
    _armedClickVoice.SetVolume(_metronomeVoiceLevel);
    _armedClickVoice.SetPausedAt(false, at);
    _metronomeVoice.SetPausedAt(true, at);
    return true;
}

void SoundEngineController::FinishClickTrackSwitch() {
    if (!_armedClickSound.IsValid())
        return;
    _metronomeVoice.Stop();
    _metronomeSound.Release();
    _metronomeSound = _armedClickSound;
    _metronomeVoice = _armedClickVoice;
    _clickTrackFrames = _armedClickFrames;
    _armedClickSound = mixer::Sound();
    _armedClickVoice = mixer::Voice();
}

void SoundEngineController::CancelClickTrackSwitch() {
    if (!_armedClickSound.IsValid())
        return;
    _armedClickVoice.Stop();
    _armedClickSound.Release();
    _armedClickSound = mixer::Sound();
    _armedClickVoice = mixer::Voice();
    _metronomeVoice.SetPaused(false);  // replaces the waiting pause
}

void SoundEngineController::RebuildClickTrack(uint32_t syncPosition) {
    // Called once the loops play at a new tempo (not at a bar line: no loop is heard).
    if (!_metronomeSound.IsValid())
        return;
    _metronomeVoice.Stop();
    _metronomeSound.Release();
    _metronomeSound = mixer::Sound();
    _metronomeVoice = mixer::Voice();
    _clickTrackFrames = 0;
    if (!_loopsStarted || !StartMetronomeVoice())
        return;
    _metronomeVoice.SetVolume(_metronomeVoiceLevel);
    if (_clickTrackFrames > 0)
        _metronomeVoice.SetPosition(syncPosition % _clickTrackFrames, mixer::TimeUnit::PcmFrames);
}

void SoundEngineController::UpdateMetronome() {
    if (_released)
        return;
    // The switch (or a count-in's clicks) is the group's volume, set whether or not a clock
    // runs, so a click that starts with the loops is not faded in. Without a clock the voice
    // is near-silent (as a stopped loop is) and keeps its place, except for a count-in.
    const float level = _timing.metronome || _countInClicks ? _timing.metronomeVolume : 0.0f;
    if (level != _metronomeLevel) {
        _metronomeLevel = level;
        _metronomeGroup.SetVolume(level);
    }
    const bool clock = _loopsStarted && _beat != -1;
    const float voiceLevel = clock || _countInClicks ? FULL_VOLUME : SILENT_VOLUME;
    if (voiceLevel != _metronomeVoiceLevel &&
        _metronomeVoice.SetVolume(voiceLevel) == mixer::Result::Ok)
        _metronomeVoiceLevel = voiceLevel;
    const bool inMaster = _timing.metronomeRecorded;
    if (inMaster != _metronomeInMaster) {
        _metronomeInMaster = inMaster;
        (inMaster ? _masterChannelGroup : _metronomeOutGroup).AddGroup(_metronomeGroup, true);
    }
}

void SoundEngineController::TickMetronome() {
    // The side output is out of the master's reach: its mute is followed here.
    const float target = _targetMasterVolume == SILENT_VOLUME ? SILENT_VOLUME : 1.0f;
    if (_metronomeMute != target) {
        _metronomeMute += (target - _metronomeMute) * SMOOTH_MUTE_SPEED;
        if (std::abs(_metronomeMute - target) < 1e-4f)
            _metronomeMute = target;
        _metronomeOutGroup.SetVolume(_metronomeMute);
    }
    UpdateMetronome();
}

void SoundEngineController::SetClockPitch(float pitch) {
    // Link's rate nudge rides on top of the pitch effect's.
    _clockPitch = pitch;
    const auto p = static_cast<float>(pitch * _linkRate);
    _masterChannelGroup.SetPitch(p);
    _metronomeOutGroup.SetPitch(p);
}

void SoundEngineController::ReleaseMetronome() {
    _armedClickVoice.Stop();
    _armedClickSound.Release();
    _metronomeVoice.Stop();
    _metronomeSound.Release();
    _metronomeGroup.Release();
    _metronomeOutGroup.Release();
}

}  // namespace engine
