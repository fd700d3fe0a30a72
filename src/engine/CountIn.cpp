// The count-in: pressing record with countIn waits one bar with the metronome sounding
// before the take starts. With a clock, the count-in bar is the one that starts at the
// next bar line and the take starts at the bar line after it; without one, the click voice
// starts at the next frame and the take one bar later. The wait is measured on the click
// voice, which runs with the loops.

#include <string>

#include "core/Log.h"
#include "engine/ClickTrack.h"
#include "engine/SoundEngineController.h"

namespace engine {

void SoundEngineController::StartCountIn() {
    _countingIn = true;
    _countInElapsed = 0;
    const bool clock = _loopsStarted && _beat != -1;
    uint32_t position = 0;
    bool playing = false;
    if (clock && _metronomeVoice.IsPlaying(&playing) == mixer::Result::Ok && playing &&
        _metronomeVoice.GetPosition(&position, mixer::TimeUnit::PcmFrames) == mixer::Result::Ok &&
        _clickTrackFrames > 0) {
        // From here to the bar line after the next one.
        const int barsPerTrack = _clickTrackBars;
        int bar = 0;
        while (bar < barsPerTrack &&
               ClickTrack::BeatFrame(_clickTrackFrames, barsPerTrack, 4 * (bar + 1)) <= position)
            ++bar;
        const uint64_t after =
            (bar + 2 <= barsPerTrack)
                ? ClickTrack::BeatFrame(_clickTrackFrames, barsPerTrack, 4 * (bar + 2))
                : _clickTrackFrames + ClickTrack::BeatFrame(_clickTrackFrames, barsPerTrack,
                                                            4 * (bar + 2 - barsPerTrack));
        _countInDistance = after - position;
        _countInLastPosition = position;
        _countInVoicePending = false;
        _countInClicks = false;  // from half a beat before the count-in bar
        core::Log::Info("Record count-in: the take starts in " + std::to_string(_countInDistance) +
                        " frames");
    } else {
        // No clock: the click voice starts (from 0) at the next frame, after the group's
        // level has risen, so the first click is whole.
        _countInVoicePending = true;
        _countInClicks = true;
        core::Log::Info("Record count-in: one bar from the first click");
    }
    UpdateMetronome();
}

void SoundEngineController::RestartCountInFromZero() {
    // The click voice was rewound (the loops started or were rewound): the count-in bar
    // starts again with it.
    if (!_countingIn || _clickTrackFrames == 0)
        return;
    _countInElapsed = 0;
    _countInLastPosition = 0;
    _countInDistance = ClickTrack::BeatFrame(_clickTrackFrames, _clickTrackBars, 4);
    _countInVoicePending = false;
    _countInClicks = true;
    UpdateMetronome();
}

void SoundEngineController::TickCountIn() {
    if (!_countingIn)
        return;
    if (_countInVoicePending) {
        if (!StartMetronomeVoice()) {
            core::Log::Warning("Record count-in: no loop sample to count in with; recording now");
            _countingIn = false;
            _countInClicks = false;
            _countInVoicePending = false;
            UpdateMetronome();
            BeginTake();
            return;
        }
        RestartCountInFromZero();
        return;
    }
    uint32_t position = 0;
    if (_metronomeVoice.GetPosition(&position, mixer::TimeUnit::PcmFrames) != mixer::Result::Ok)
        return;
    const uint64_t len = _clickTrackFrames;
    _countInElapsed += (position + len - _countInLastPosition) % len;
    _countInLastPosition = position;
    // The clicks sound over the count-in bar, from half a beat before its bar line to half
    // a beat before the take's: the count-in's last click has ended, the take's first is
    // not cut, and the first is not faded in.
    const uint64_t bar = len / static_cast<uint64_t>(_clickTrackBars);
    const uint64_t halfBeat = bar / 8;
    const uint64_t reached = _countInElapsed + halfBeat;
    const bool clicks = reached + bar >= _countInDistance && reached < _countInDistance;
    if (clicks != _countInClicks) {
        _countInClicks = clicks;
        UpdateMetronome();
    }
    if (_countInElapsed >= _countInDistance) {
        _countingIn = false;
        core::Log::Info("Record count-in over: recording");
        BeginTake();
    }
}

bool SoundEngineController::CancelCountIn() {
    if (!_countingIn)
        return false;
    core::Log::Info("Record Stop: cancelled during the count-in; no take");
    _countingIn = false;
    _countInClicks = false;
    _countInVoicePending = false;
    UpdateMetronome();
    DropPendingTake();
    return true;
}

}  // namespace engine
