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

bool SoundEngineController::StartMetronomeVoice() {
    if (!_metronomeSound.IsValid()) {
        const int sync = SyncLoopSoundId();
        if (sync < 0)
            return false;
        uint32_t frames = 0;
        int rate = 0, channels = 0;
        if (_sounds[sync].GetLength(&frames, mixer::TimeUnit::PcmFrames) != mixer::Result::Ok ||
            _sounds[sync].GetFormat(&rate, &channels) != mixer::Result::Ok || frames == 0)
            return false;
        // The sync loop's own length and rate: the click voice advances exactly as the
        // loops do and wraps with the sync loop, whatever its number of bars.
        const int bars = ClickTrack::BarsOf(frames, rate, _bpm);
        std::vector<int16_t> pcm = ClickTrack::Make(frames, rate, bars);
        if (_audioSystem->CreateSoundFromPcm(std::move(pcm), 1, rate, true, &_metronomeSound) !=
            mixer::Result::Ok)
            return false;
        _clickTrackFrames = frames;
        _clickTrackBars = bars;
        _clickTrackRate = rate;
    }
    bool playing = false;
    if (_metronomeVoice.IsPlaying(&playing) == mixer::Result::Ok && playing) {
        _metronomeVoice.SetPosition(0, mixer::TimeUnit::PcmFrames);
        return true;
    }
    // Unpaused from the start, at full gain at once: the first click is whole.
    if (_audioSystem->PlaySound(_metronomeSound, _metronomeGroup, false, &_metronomeVoice) !=
        mixer::Result::Ok)
        return false;
    _metronomeVoice.SetPriority(mixer::kMostImportantVoicePriority);
    _metronomeVoiceLevel = FULL_VOLUME;
    return true;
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
    _masterChannelGroup.SetPitch(pitch);
    _metronomeOutGroup.SetPitch(pitch);
}

void SoundEngineController::ReleaseMetronome() {
    _metronomeVoice.Stop();
    _metronomeSound.Release();
    _metronomeGroup.Release();
    _metronomeOutGroup.Release();
}

}  // namespace engine
