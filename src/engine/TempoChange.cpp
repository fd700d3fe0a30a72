// Tempo changes: every loop is stretched again from the kit's own samples on the workers
// while the old tempo plays on; once all are ready the loops switch over together at a bar
// line, each new voice at its bar's place in the new loop, so the loops stay in phase and
// the bar goes on without a gap. One-shots keep their samples.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "core/Log.h"
#include "engine/SoundEngineController.h"
#include "mixer/Schedule.h"

namespace engine {

namespace {

bool IsSet(const mixer::Voice& voice) {
    return !(voice == mixer::Voice());
}

// A tempo in hundredths of a percent, as the player reads it: "100 %", "97.1 %", "97.13 %".
std::string PercentText(int32_t hundredths) {
    if (hundredths % 100 == 0)
        return std::to_string(hundredths / 100) + " %";
    char text[32];
    std::snprintf(text, sizeof text, hundredths % 10 == 0 ? "%.1f %%" : "%.2f %%",
                  hundredths / 100.0);
    return text;
}

std::string BpmText(double bpm) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", bpm);
    return text;
}

}  // namespace

int32_t SoundEngineController::TargetTempoPercent() const {
    return (TargetTempoHundredths() + 50) / 100;
}

void SoundEngineController::SetTimingTempo(int32_t hundredths) {
    _timing.tempoPercent = (hundredths + 50) / 100;
    _timing.tempoHundredths = hundredths % 100 == 0 ? 0 : hundredths;
}

int32_t SoundEngineController::TargetTempoHundredths() const {
    if (_queuedTempo != 0)
        return _queuedTempo;
    if (_stretch)
        return _stretchTempo;
    if (_nextReady)
        return _nextTempo;
    return _tempo;
}

bool SoundEngineController::IsChangingTempo() const {
    return _queuedTempo != 0 || _stretch || _nextReady || _switchArmed;
}

double SoundEngineController::TempoChangeProgress() const {
    if (_stretch)
        return _queuedTempo != 0 ? 0.0 : _stretch->Progress();
    if (_queuedTempo != 0)
        return 0.0;
    return 1.0;
}

double SoundEngineController::CurrentBpm() const {
    if (_tempo == kWholeTempo)
        return _bpm;
    // The bar as the loops have it: a whole number of frames, so the tempo is the one heard.
    const double bar = LoopStretcher::BarFrames(_bpm, _tempoRate);
    const uint32_t newBar = LoopStretcher::NewBarFramesAt(bar, _tempo);
    return newBar > 0 ? _bpm * bar / newBar : _bpm;
}

mixer::Sound SoundEngineController::PlayingSound(int id) const {
    return _stretched[id].IsValid() ? _stretched[id] : _sounds[id];
}

int SoundEngineController::SyncSlot() const {
    for (int id = 0; id < _slots(); ++id)
        if (_soundTypes[id] == SoundType::LOOP && _channels[id] == _syncLoopChannel)
            return id;
    return -1;
}

void SoundEngineController::FailTempo(const std::string& why) {
    _tempoError = why;
    core::Log::Error("Tempo: " + why);
}

void SoundEngineController::RequestTempo(int32_t tempo) {
    if (tempo < TimingOptions::kMinTempoPercent * 100 ||
        tempo > TimingOptions::kMaxTempoPercent * 100) {
        FailTempo("the tempo must be within " + std::to_string(TimingOptions::kMinTempoPercent) +
                  ".." + std::to_string(TimingOptions::kMaxTempoPercent) + " % of the kit's, got " +
                  PercentText(tempo) + "; it stays at " + PercentText(TargetTempoHundredths()));
        return;
    }
    _tempoError.clear();
    SetTimingTempo(tempo);
    if (tempo == TargetTempoHundredths())
        return;
    if (_stretch) {
        // Never half-applied: the running stretch ends early and the latest tempo asked for
        // is stretched after it.
        _stretch->Cancel();
        _queuedTempo = tempo;
        return;
    }
    if (_nextReady) {
        // Stretched but not yet at its bar line: dropped for the newer tempo.
        CancelArmedSwitch();
        for (mixer::Sound& s : _nextSounds)
            s.Release();
        _nextReady = false;
    }
    if (tempo == _tempo)
        return;
    if (!_isReadyToPlay) {
        _queuedTempo = tempo;  // stretched once every sample has opened
        return;
    }
    StartStretch(tempo);
}

void SoundEngineController::StartStretch(int32_t tempo) {
    _stretchTempo = tempo;
    _nextTempo = tempo;
    _nextSounds.assign(_slots(), mixer::Sound());
    _nextLengths.assign(_slots(), 0u);
    std::vector<LoopStretcher::Loop> loops;
    for (int id = 0; id < _slots(); ++id) {
        if (_soundTypes[id] != SoundType::LOOP)
            continue;
        LoopStretcher::Loop loop;
        loop.id = id;
        if (_sounds[id].GetPcm(&loop.pcm) != mixer::Result::Ok)
            continue;  // a sample that failed to load has nothing to stretch
        _tempoRate = loop.pcm.sampleRate;
        const double bar = LoopStretcher::BarFrames(_bpm, loop.pcm.sampleRate);
        if (tempo == kWholeTempo) {
            // The kit's own samples: nothing to stretch.
            _nextLengths[id] = static_cast<uint32_t>(loop.pcm.frames);
            continue;
        }
        loop.outFrames = static_cast<size_t>(LoopStretcher::BarsOf(loop.pcm.frames, bar)) *
                         LoopStretcher::NewBarFramesAt(bar, tempo);
        _nextLengths[id] = static_cast<uint32_t>(loop.outFrames);
        loops.push_back(std::move(loop));
    }
    if (loops.empty()) {
        _nextReady = true;
        return;
    }
    core::Log::Info("Tempo: stretching " + std::to_string(loops.size()) + " loops to " +
                    PercentText(tempo));
    _stretch = LoopStretcher::Batch::Start(std::move(loops));
}

void SoundEngineController::TakeStretchResults() {
    std::shared_ptr<LoopStretcher::Batch> batch = std::move(_stretch);
    _stretch.reset();
    if (_queuedTempo != 0) {
        const int32_t next = _queuedTempo;
        _queuedTempo = 0;
        if (next != _tempo)
            StartStretch(next);
        return;
    }
    if (!batch->Error().empty()) {
        SetTimingTempo(_tempo);
        FailTempo("cannot change the tempo to " + PercentText(_stretchTempo) + ": " +
                  batch->Error() + "; it stays at " + PercentText(_tempo));
        return;
    }
    std::vector<LoopStretcher::Loop>& loops = batch->Loops();
    for (size_t i = 0; i < loops.size(); ++i) {
        const LoopStretcher::Loop& l = loops[i];
        if (_audioSystem->CreateSoundFromPcm(std::move(batch->Results()[i]), l.pcm.channels,
                                             l.pcm.sampleRate, true,
                                             &_nextSounds[l.id]) != mixer::Result::Ok) {
            for (mixer::Sound& s : _nextSounds)
                s.Release();
            SetTimingTempo(_tempo);
            FailTempo("cannot change the tempo to " + PercentText(_stretchTempo) + ": sound " +
                      std::to_string(l.id) + " could not be made; it stays at " +
                      PercentText(_tempo));
            return;
        }
    }
    _nextReady = true;
}

void SoundEngineController::TickTempo() {
    if (_queuedTempo != 0 && !_stretch) {
        const int32_t next = _queuedTempo;
        _queuedTempo = 0;
        if (next != _tempo)
            StartStretch(next);
    }
    if (_stretch && _stretch->Finished())
        TakeStretchResults();
    if (_switchArmed) {
        FinishArmedSwitch();
        return;
    }
    if (!_nextReady)
        return;
    if (!_loopsStarted || _beat == -1) {
        // No loop is heard: the new loops take over at once (a press rewinds them all).
        SwitchTempoNow();
    } else if (!_stutterHeld && !_linkStartPending) {
        // (Loops waiting for a Link session's bar line stand still: the switch waits for
        // them to run, as its bar line is counted on the sync loop.)
        ArmSwitch();
    }
}

void SoundEngineController::ArmSwitch() {
    ReadVoicePositions(mixer::TimeUnit::PcmFrames);
    const int sync = SyncSlot();
    if (sync < 0 || _voicePositions[sync] == kNoPosition) {
        SwitchTempoNow();
        return;
    }
    int syncRate = 0;
    PlayingSound(sync).GetFormat(&syncRate, nullptr);
    const auto barOf = [this](int tempo, int rate) {
        const double kitBar = LoopStretcher::BarFrames(_bpm, rate);
        return tempo == kWholeTempo
                   ? kitBar
                   : static_cast<double>(LoopStretcher::NewBarFramesAt(kitBar, tempo));
    };
    // The sync loop's next bar line, at least 150 ms ahead so the changes reach the mixer
    // in time (a frame, or a few when the main thread is slow); nearer, the one after.
    const double syncBar = barOf(_tempo, syncRate);
    const double syncPos = _voicePositions[sync];
    const double syncLen = LOOP_LEN[sync];
    double bar = std::floor(syncPos / syncBar) + 1;
    if (bar * syncBar - syncPos < 0.15 * syncRate)
        bar += 1;
    const double ahead = bar * syncBar - syncPos;  // sync frames to the switch
    const auto at =
        static_cast<uint32_t>(std::fmod(static_cast<double>(std::llround(bar * syncBar)), syncLen));
    const mixer::Schedule schedule{_channels[sync], at, static_cast<uint32_t>(syncRate / 10)};

    _armedVoices.assign(_slots(), mixer::Voice());
    _armedPositions.assign(_slots(), 0u);
    for (int id = 0; id < _slots(); ++id) {
        if (_soundTypes[id] != SoundType::LOOP || _voicePositions[id] == kNoPosition)
            continue;
        const mixer::Sound next = _nextSounds[id].IsValid() ? _nextSounds[id] : _sounds[id];
        int rate = 0;
        if (next.GetFormat(&rate, nullptr) != mixer::Result::Ok || LOOP_LEN[id] == 0)
            continue;
        // Where this loop will be at the switch: a bar line of its own (the loops run in
        // phase), whose index carries over to the new bar length.
        const double oldBar = barOf(_tempo, rate);
        const double there = std::fmod(_voicePositions[id] + ahead * rate / syncRate,
                                       static_cast<double>(LOOP_LEN[id]));
        const double bars = std::max(1.0, std::round(LOOP_LEN[id] / oldBar));
        const double index = std::fmod(std::round(there / oldBar), bars);
        uint32_t newPos = static_cast<uint32_t>(std::llround(index * barOf(_nextTempo, rate)));
        if (_nextLengths[id] > 0)
            newPos %= _nextLengths[id];
        mixer::Voice voice = StartTempoVoice(id, next, newPos);
        if (!IsSet(voice))
            continue;
        voice.SetPausedAt(false, schedule);
        _armedVoices[id] = voice;
        _armedPositions[id] = newPos;
    }
    // The metronome's click track switches with them.
    if (IsSet(_armedVoices[sync]))
        ArmClickTrackSwitch(sync, _armedPositions[sync], schedule);
    // The old voices fall silent on the same sample (after the new ones, so the sync voice's
    // own pause does not move the frame the others wait for).
    for (int id = 0; id < _slots(); ++id)
        if (IsSet(_armedVoices[id]) && id != sync)
            _channels[id].SetPausedAt(true, schedule);
    _channels[sync].SetPausedAt(true, schedule);
    _armedSync = sync;
    _switchArmed = true;
}

mixer::Voice SoundEngineController::StartTempoVoice(int id, const mixer::Sound& sound,
                                                    uint32_t position) {
    // Paused at `position`, as loud as the loop it replaces is meant to be; the caller
    // unpauses it (now or on the switch's sample).
    mixer::Voice voice;
    if (_audioSystem->PlaySound(sound, _channelGroups[id / _y], true, &voice) != mixer::Result::Ok)
        return mixer::Voice();
    voice.SetPriority(mixer::kMostImportantVoicePriority);
    voice.SetPosition(position, mixer::TimeUnit::PcmFrames);
    voice.SetVolume(GetLoopState(id) == LoopState::PLAYING ? FULL_VOLUME : SILENT_VOLUME);
    return voice;
}

void SoundEngineController::FinishArmedSwitch() {
    // The switch has happened once the new sync voice has left the place it waited at.
    uint32_t pos = 0;
    if (_armedVoices[_armedSync].GetPosition(&pos, mixer::TimeUnit::PcmFrames) ==
            mixer::Result::Ok &&
        pos == _armedPositions[_armedSync])
        return;
    for (int id = 0; id < _slots(); ++id) {
        if (!IsSet(_armedVoices[id]))
            continue;
        _channels[id].Stop();
        _channels[id] = _armedVoices[id];
    }
    _syncLoopChannel = _channels[_armedSync];
    _switchArmed = false;
    _armedVoices.clear();
    FinishClickTrackSwitch();
    AdoptNextSounds();
    ResyncClockAfterTempoSwitch(pos);
}

void SoundEngineController::CancelArmedSwitch() {
    if (!_switchArmed)
        return;
    for (int id = 0; id < _slots(); ++id) {
        if (!IsSet(_armedVoices[id]))
            continue;
        _armedVoices[id].Stop();
        _channels[id].SetPaused(false);  // replaces the waiting pause
    }
    CancelClickTrackSwitch();
    _armedVoices.clear();
    _switchArmed = false;
}

bool SoundEngineController::SwitchTempoNow() {
    if (!_nextReady)
        return false;
    uint32_t syncPosition = 0;
    if (_loopsStarted) {
        ReadVoicePositions(mixer::TimeUnit::PcmFrames);
        const int sync = SyncSlot();
        for (int id = 0; id < _slots(); ++id) {
            if (_soundTypes[id] != SoundType::LOOP || _voicePositions[id] == kNoPosition)
                continue;
            const mixer::Sound next = _nextSounds[id].IsValid() ? _nextSounds[id] : _sounds[id];
            int rate = 0;
            if (next.GetFormat(&rate, nullptr) != mixer::Result::Ok)
                continue;
            // The bar the voice is in and its place in it, carried to the new bar length.
            const double kitBar = LoopStretcher::BarFrames(_bpm, rate);
            const double oldBar =
                _tempo == kWholeTempo ? kitBar : LoopStretcher::NewBarFramesAt(kitBar, _tempo);
            const double newBar = _nextTempo == kWholeTempo
                                      ? kitBar
                                      : LoopStretcher::NewBarFramesAt(kitBar, _nextTempo);
            const double pos = _voicePositions[id];
            const double bar = std::floor(pos / oldBar);
            const double into = (pos - bar * oldBar) * newBar / oldBar;
            uint32_t newPos = static_cast<uint32_t>(std::llround(bar * newBar + into));
            if (_nextLengths[id] > 0)
                newPos %= _nextLengths[id];
            mixer::Voice voice = StartTempoVoice(id, next, newPos);
            if (!IsSet(voice))
                continue;
            voice.SetPaused(false);
            _channels[id].Stop();
            _channels[id] = voice;
            if (id == sync) {
                _syncLoopChannel = voice;
                syncPosition = newPos;
            }
        }
    }
    AdoptNextSounds();
    RebuildClickTrack(syncPosition);
    ResyncClockAfterTempoSwitch(syncPosition);
    return true;
}

void SoundEngineController::AdoptNextSounds() {
    for (int id = 0; id < _slots(); ++id) {
        if (_soundTypes[id] != SoundType::LOOP)
            continue;
        _stretched[id].Release();  // the kit's own sounds stay for the next stretch
        _stretched[id] = _nextSounds[id];
        if (_isReadyToPlay)
            LOOP_LEN[id] = _nextLengths[id];
    }
    _nextReady = false;
    _tempo = _nextTempo;
    core::Log::Info("Tempo: " + PercentText(_tempo) + " (bpm " + BpmText(CurrentBpm()) + ")");
    OnTempoChanged.Raise(TempoPercent());
}

void SoundEngineController::ReleaseTempoSounds() {
    for (mixer::Voice& v : _armedVoices)
        v.Stop();
    _armedVoices.clear();
    _switchArmed = false;
    if (_stretch)
        _stretch->Cancel();
    _stretch.reset();
    for (mixer::Sound& s : _nextSounds)
        s.Release();
    for (mixer::Sound& s : _stretched)
        s.Release();
}

}  // namespace engine
