// The loop scheduler and the beat clock: every loop voice starts on the first loop press and
// runs for good; a loop plays by being loud. A pressed loop waits for the next boundary of
// the launch quantum (a bar by default) on the sync loop's clock and gets loud on that
// boundary's very sample (a volume change scheduled in the mixer), or at once when pressed
// within 200 ms after a boundary. One-shots play at once on voices of their own.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/FrameClock.h"
#include "core/Log.h"
#include "engine/LaunchGrid.h"
#include "engine/SoundEngineController.h"
#include "mixer/Schedule.h"

namespace engine {

void SoundEngineController::OnLoopStateChangedInternal(int id, LoopState state) {
    switch (state) {
        case LoopState::STOPPED:
            if (GetLoopState(id) == LoopState::WAITING)
                CancelLaunch(id);
            _currentLoopsStates[id] = false;
            _targetLoopsStates[id] = false;
            SetLoopPlaying(id, false);
            break;
        case LoopState::WAITING:
            _currentLoopsStates[id] = false;
            _targetLoopsStates[id] = true;
            PlanLaunch(id);
            break;
        case LoopState::PLAYING:
            _currentLoopsStates[id] = true;
            _targetLoopsStates[id] = true;
            _launchAt[id] = -1;
            _launchScheduled[id] = false;
            LOOP_WAIT[id] = 0.0f;
            SetLoopPlaying(id, true);
            break;
    }
}

void SoundEngineController::SetLoopPlaying(int id, bool playing) {
    _channels[id].SetVolume(playing ? FULL_VOLUME : SILENT_VOLUME);
    // A tempo change waiting for its bar line: the loop's new voice takes over its state.
    if (_switchArmed)
        _armedVoices[id].SetVolume(playing ? FULL_VOLUME : SILENT_VOLUME);
}

LoopState SoundEngineController::GetLoopState(int id) const {
    if (!_targetLoopsStates[id])
        return LoopState::STOPPED;
    return _currentLoopsStates[id] ? LoopState::PLAYING : LoopState::WAITING;
}

bool SoundEngineController::AllLoopsStopped() const {
    for (int id = 0; id < _slots(); ++id)
        if (_soundTypes[id] == SoundType::LOOP && GetLoopState(id) != LoopState::STOPPED)
            return false;
    return true;
}

void SoundEngineController::PressLoop(int id) {
    if (!_isReadyToPlay)
        return;
    if (id < 0 || id >= _slots())
        return;
    if (!_loopsStarted) {
        mixer::Schedule bar;
        RunAllLoops(PlanLoopsStartOnSessionBar(&bar) ? &bar : nullptr);
        OnLoopStateChanged.Raise(id, LoopState::PLAYING);
        UpdateMetronome();
        return;
    }
    if (_beat == -1) {
        // The rewind moves every loop: new voices of a tempo change placed for the old
        // positions are dropped and placed again from the rewound ones.
        CancelArmedSwitch();
        mixer::Schedule bar;
        if (PlanLoopsStartOnSessionBar(&bar)) {
            // With Link the loops start again on the session's next bar line, as at the
            // first press: new voices that wait paused (every loop is silent now). A running
            // voice cannot be held at its first frame: a pause ramps out over a block, and
            // the voice moves on meanwhile.
            for (int i = 0; i < _slots(); ++i)
                if (_soundTypes[i] == SoundType::LOOP)
                    _channels[i].Stop();
            _metronomeVoice.Stop();
            _metronomeVoice = mixer::Voice();
            RunAllLoops(&bar);
        } else {
            _beat = 0;
            OnBeat.Raise(0);
            for (int i = 0; i < _slots(); ++i)
                if (_soundTypes[i] == SoundType::LOOP)
                    _channels[i].SetPosition(0, mixer::TimeUnit::Ms);
            _metronomeVoice.SetPosition(0, mixer::TimeUnit::Ms);
        }
        _loopsStartFrame = core::FrameClock::Instance().FrameCount();
        RestartCountInFromZero();
        UpdateMetronome();
        // The clock starts again with the rewound loops.
        _clockLaps = 0;
        _clockLastPosition = 0;
        _clockFrame = 0;
    }
    LoopState state = GetLoopState(id);
    if (state == LoopState::PLAYING || state == LoopState::WAITING) {
        OnLoopStateChanged.Raise(id, LoopState::STOPPED);
        if (AllLoopsStopped())
            _beat = -1;
        UpdateMetronome();
        return;
    }
    const int c = id / _y;
    for (int id2 = c * _y; id2 < c * _y + _y; ++id2) {
        if (_soundTypes[id2] == SoundType::LOOP && GetLoopState(id2) == LoopState::WAITING)
            OnLoopStateChanged.Raise(id2, LoopState::STOPPED);
    }
    OnLoopStateChanged.Raise(id, LoopState::WAITING);
}

void SoundEngineController::RunAllLoops(const mixer::Schedule* at) {
    core::Log::Info("RunAllLoops");
    for (int id = 0; id < _slots(); ++id) {
        if (_soundTypes[id] != SoundType::LOOP)
            continue;
        _audioSystem->PlaySound(PlayingSound(id), _channelGroups[id / _y], true, &_channels[id]);
        // A loop's voice runs for the engine's life: hits may take each other's voices when
        // the mixer runs out, never a loop's.
        _channels[id].SetPriority(mixer::kMostImportantVoicePriority);
        _channels[id].SetVolume(SILENT_VOLUME);
        if (at)
            _channels[id].SetPausedAt(false, *at);
        else
            _channels[id].SetPaused(false);
        // The sync loop is the highest loop that has a voice: one whose sample failed to
        // load never plays, and a clock read from it would stand at 0 for good.
        bool playing = false;
        if (_channels[id].IsPlaying(&playing) == mixer::Result::Ok && playing) {
            _syncLoopChannel = _channels[id];
            _syncLoopId = id;
        }
    }
    _syncLoopFrames = 0;
    _syncLoopRate = 0;
    if (_syncLoopId >= 0) {
        int channels = 0;
        PlayingSound(_syncLoopId).GetLength(&_syncLoopFrames, mixer::TimeUnit::PcmFrames);
        PlayingSound(_syncLoopId).GetFormat(&_syncLoopRate, &channels);
    }
    _clockLaps = 0;
    _clockLastPosition = 0;
    _clockFrame = 0;
    // The channel meters measure in windows counted from when they were switched on; start
    // them again with the loops, so what they show depends on the performance alone and
    // not on how long the samples took to load.
    for (auto& meter : _channelGroupsMeterDsp) {
        meter.SetMeteringEnabled(false, false);
        meter.SetMeteringEnabled(false, true);
    }
    // The click voice starts in the same block as the loops (or is rewound with them when
    // a count-in started it already).
    StartMetronomeVoice(at);
    _loopsStartFrame = core::FrameClock::Instance().FrameCount();
    RestartCountInFromZero();
    _beat = 0;
    OnBeat.Raise(0);
    _loopsStarted = true;
}

void SoundEngineController::TickBeat() {
    if (_beat == -1) {
        OnBeat.Raise(-1);
        return;
    }
    if (_tempo == kWholeTempo) {
        uint32_t p = 0;
        _syncLoopChannel.GetPosition(&p, mixer::TimeUnit::Ms);
        const int64_t b = (static_cast<int64_t>(p) * _bpm / 60000) % 4;
        if (b != _beat) {
            _beat = static_cast<int32_t>(b);
            OnBeat.Raise(_beat);
        }
    } else {
        // At another tempo the bar is the stretched loops' own, a whole number of frames:
        // beats are counted in frames of the sync loop, so they stay on its bar lines.
        uint32_t p = 0;
        _syncLoopChannel.GetPosition(&p, mixer::TimeUnit::PcmFrames);
        const double beatFrames =
            LoopStretcher::NewBarFramesAt(LoopStretcher::BarFrames(_bpm, _tempoRate), _tempo) / 4.0;
        const double beats = std::floor(p / beatFrames);
        const auto b = static_cast<int32_t>(static_cast<int64_t>(beats) % 4);
        if (b != _beat) {
            _beat = b;
            OnBeat.Raise(_beat);
        }
    }
    // Waiting loops start on their launch boundary, counted in frames of the sync loop
    // (LaunchGrid), whatever the tempo.
    TickLoops();
}

LaunchGrid SoundEngineController::Grid() const {
    return LaunchGrid(_timing.quantum,
                      LaunchGrid::BarFrames(_syncLoopFrames, _syncLoopRate, CurrentBpm()));
}

int64_t SoundEngineController::StartWindowFrames() const {
    // 200 ms, as a bar has always had; at most half of a shorter quantum (a beat at a fast
    // tempo), so a press late in it still waits for the next one.
    const int64_t window = static_cast<int64_t>(LOOP_START_WINDOW_MS) * _syncLoopRate / 1000;
    const LaunchGrid grid = Grid();
    if (!grid.Quantised())
        return window;
    return std::min(window, static_cast<int64_t>(grid.QuantumFrames() / 2));
}

void SoundEngineController::UpdateClock() {
    if (_syncLoopId < 0 || _syncLoopFrames == 0)
        return;
    uint32_t p = 0;
    if (_syncLoopChannel.GetPosition(&p, mixer::TimeUnit::PcmFrames) != mixer::Result::Ok)
        return;
    // The clock reads every frame, many times a lap: a position well behind the last one
    // is the loop's wrap.
    if (p < _clockLastPosition && _clockLastPosition - p > _syncLoopFrames / 2)
        ++_clockLaps;
    _clockLastPosition = p;
    _clockFrame = _clockLaps * _syncLoopFrames + p;
}

bool SoundEngineController::HeardBeatClock(HeardBeat* out) const {
    // Loops that wait, paused, for a Link session's bar line have not started yet.
    if (!_loopsStarted || _beat == -1 || _linkStartPending || _syncLoopId < 0 ||
        _syncLoopFrames == 0 || _syncLoopRate <= 0)
        return false;
    const double bar = LaunchGrid::BarFrames(_syncLoopFrames, _syncLoopRate, CurrentBpm());
    if (bar <= 0.0)
        return false;
    // The position read with its output time (FillLoopPos), counted in the clock's laps; it
    // may lie on the other side of a wrap from the clock's own last read.
    int64_t frame = _clockFrame;
    const uint32_t pos = _voicePositions[_syncLoopId];
    if (pos != kNoPosition && pos < _syncLoopFrames) {
        int64_t laps = _clockLaps;
        const uint32_t half = _syncLoopFrames / 2;
        if (pos > _clockLastPosition && pos - _clockLastPosition > half)
            --laps;
        else if (pos < _clockLastPosition && _clockLastPosition - pos > half)
            ++laps;
        frame = std::max<int64_t>(0, laps * _syncLoopFrames + pos);
    }
    const double beatFrames = bar / 4.0;
    out->beat = static_cast<double>(frame) / beatFrames;
    out->heardNs = _positionsOutputNs;
    out->bpm = 60.0 * _syncLoopRate * _clockPitch * _linkRate / beatFrames;
    return true;
}

void SoundEngineController::PlanLaunch(int id) {
    UpdateClock();
    _launchFrom[id] = _clockFrame;
    _launchScheduled[id] = false;
    const LaunchGrid grid = Grid();
    if (_syncLoopFrames == 0 || !grid.Quantised()) {
        _launchAt[id] = _clockFrame;  // at once: every loop runs already, in phase
        return;
    }
    const LaunchBoundaries b = grid.Around(_clockFrame, _syncLoopFrames);
    // Early after a boundary the loop starts at once, as it always has.
    _launchAt[id] = _clockFrame - b.previous < StartWindowFrames() ? b.previous : b.next;
    TryScheduleLaunch(id);
}

void SoundEngineController::TryScheduleLaunch(int id) {
    if (_launchScheduled[id] || _syncLoopFrames == 0)
        return;
    const int64_t ahead = _launchAt[id] - _clockFrame;
    // The mixer finds the frame as "the next time the sync loop gets there", so the
    // boundary must lie within the lap under way. The mixer may have rendered ahead of the
    // clock read here (a device thread); kept 200 ms short of a whole lap, a boundary it
    // has just passed reads as late (applied at once when within the start window), never
    // as a whole lap ahead.
    const int64_t lead = static_cast<int64_t>(LOOP_START_WINDOW_MS) * _syncLoopRate / 1000;
    if (ahead <= 0 || ahead >= static_cast<int64_t>(_syncLoopFrames) - lead)
        return;
    const mixer::Schedule at{_syncLoopChannel,
                             static_cast<uint32_t>(_launchAt[id] % _syncLoopFrames),
                             static_cast<uint32_t>(StartWindowFrames())};
    _channels[id].SetVolumeAt(FULL_VOLUME, at);
    const int c = id / _y;
    for (int id2 = c * _y; id2 < c * _y + _y; ++id2)
        if (id2 != id && _soundTypes[id2] == SoundType::LOOP &&
            GetLoopState(id2) == LoopState::PLAYING)
            _channels[id2].SetVolumeAt(SILENT_VOLUME, at);
    _launchScheduled[id] = true;
}

void SoundEngineController::ResyncClockAfterTempoSwitch(uint32_t syncPosition) {
    // The sync loop plays another length now: the clock keeps its laps (bars count on from
    // the clock's start) and reads the new loop; waiting loops are planned again on the new
    // bars (their scheduled starts were on voices that have stopped).
    if (_syncLoopId >= 0) {
        int channels = 0;
        PlayingSound(_syncLoopId).GetLength(&_syncLoopFrames, mixer::TimeUnit::PcmFrames);
        PlayingSound(_syncLoopId).GetFormat(&_syncLoopRate, &channels);
    }
    if (!_loopsStarted || _syncLoopFrames == 0)
        return;
    _clockLastPosition = syncPosition % _syncLoopFrames;
    _clockFrame = _clockLaps * _syncLoopFrames + _clockLastPosition;
    for (int id = 0; id < _slots(); ++id)
        if (_soundTypes[id] == SoundType::LOOP && GetLoopState(id) == LoopState::WAITING)
            PlanLaunch(id);
}

void SoundEngineController::CancelLaunch(int id) {
    // The loop it would have replaced keeps playing: an immediate volume replaces the
    // scheduled silence (the cancelled loop's own silence follows in SetLoopPlaying).
    if (_launchScheduled[id]) {
        const int c = id / _y;
        for (int id2 = c * _y; id2 < c * _y + _y; ++id2)
            if (id2 != id && _soundTypes[id2] == SoundType::LOOP &&
                GetLoopState(id2) == LoopState::PLAYING)
                _channels[id2].SetVolume(FULL_VOLUME);
    }
    _launchAt[id] = -1;
    _launchScheduled[id] = false;
    LOOP_WAIT[id] = 0.0f;
}

void SoundEngineController::TickLoops() {
    UpdateClock();
    for (int id = 0; id < _slots(); ++id) {
        if (_soundTypes[id] != SoundType::LOOP || GetLoopState(id) != LoopState::WAITING)
            continue;
        if (_launchAt[id] > _clockFrame) {
            // Still waiting: schedule the launch once its boundary is within this lap, and
            // show how much of the wait is left.
            TryScheduleLaunch(id);
            const int64_t span = _launchAt[id] - _launchFrom[id];
            LOOP_WAIT[id] = span > 0 ? static_cast<float>(_launchAt[id] - _clockFrame) /
                                           static_cast<float>(span)
                                     : 0.0f;
            continue;
        }
        // The boundary has passed: the mixer started it there; the states follow.
        const int c = id / _y;
        for (int id2 = c * _y; id2 < c * _y + _y; ++id2) {
            if (GetLoopState(id2) == LoopState::PLAYING)
                OnLoopStateChanged.Raise(id2, LoopState::STOPPED);
        }
        OnLoopStateChanged.Raise(id, LoopState::PLAYING);
    }
}

void SoundEngineController::PressOneshot(int id) {
    if (!_isReadyToPlay)
        return;
    if (id < 0 || id >= _slots())
        return;
    _channels[id].SetVolume(SILENT_VOLUME);
    _audioSystem->PlaySound(_sounds[id], _channelGroups[id / _y], false, &_channels[id]);
}

void SoundEngineController::StopAll() {
    for (int id = 0; id < _slots(); ++id) {
        if (_loopsStarted && _soundTypes[id] == SoundType::LOOP)
            OnLoopStateChanged.Raise(id, LoopState::STOPPED);
        if (_soundTypes[id] == SoundType::ONESHOT)
            _channels[id].Stop();
    }
    _beat = -1;
    UpdateMetronome();
}

void SoundEngineController::FillLoopLen() {
    if (!_isReadyToPlay) {
        core::Log::Error("call before time");
        return;
    }
    for (int id = 0; id < _slots(); ++id) {
        if (_soundTypes[id] != SoundType::LOOP)
            continue;
        uint32_t len = 0;
        PlayingSound(id).GetLength(&len, mixer::TimeUnit::PcmFrames);
        LOOP_LEN[id] = len;
    }
}

void SoundEngineController::FillLoopPos() {
    if (_loopsStarted)
        ReadVoicePositions(mixer::TimeUnit::PcmFrames);
    for (int id = 0; id < _slots(); ++id) {
        if (_soundTypes[id] != SoundType::LOOP)
            continue;
        const uint32_t pos = _voicePositions[id];
        if (!_loopsStarted || LOOP_LEN[id] == 0 || pos == kNoPosition) {
            LOOP_POS[id] = 0.0f;
            continue;
        }
        LOOP_POS[id] = static_cast<float>(pos) / static_cast<float>(LOOP_LEN[id]);
    }
}

void SoundEngineController::ReadVoicePositions(mixer::TimeUnit unit) {
    // One block for all: the mixer may render on its own thread between two single reads,
    // and loops that run in step must read in step.
    std::fill(_voicePositions.begin(), _voicePositions.end(), kNoPosition);
    _audioSystem->GetVoicePositions(_channels.data(), _channels.size(), _voicePositions.data(),
                                    unit, &_positionsOutputNs);
}

void SoundEngineController::SetTimingOptions(const TimingOptions& options) {
    // The tempo is taken on by RequestTempo, which may refuse it or stretch the loops first.
    const TimingOptions was = _timing;
    _timing = options;
    _timing.tempoPercent = was.tempoPercent;
    _timing.tempoHundredths = was.tempoHundredths;
    _timing.metronomeVolume = std::clamp(_timing.metronomeVolume, 0.0f, 1.0f);
    UpdateMetronome();
    RequestTempo(options.TempoHundredths());
}

}  // namespace engine
