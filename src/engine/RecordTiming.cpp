// When a take starts and ends: at once (the default), after a count-in, or on bar lines.
// The lines are positions of the click voice, which runs in step with the loops; the tap is
// switched on (and, for a bar-locked take, off) by a change scheduled on that voice, so it
// lands on the line's frame whatever the block size. The main thread follows the voice
// every frame to know when a line has passed.
//
// - Count-in: with a clock, the count-in bar is the one that starts at the next bar line
//   (at least kLineLeadMs away) and the take starts at the bar line after it; without one,
//   the click voice starts from its first beat at the next frame and the take one bar
//   later. The clicks sound over the count-in bar.
// - Bar-locked: the take starts at the next bar line (without a clock: at once, on the
//   click voice's first beat, which starts with it) and, when stopped, ends at the next
//   bar line (at least kLineLeadMs away). Pressed in the frame the loops start, the take
//   starts with them.

#include <string>

#include "core/FrameClock.h"
#include "core/Log.h"
#include "engine/ClickTrack.h"
#include "engine/SoundEngineController.h"
#include "mixer/Schedule.h"

namespace engine {

std::atomic<bool> SoundEngineController::_takeEndPending{false};

uint64_t SoundEngineController::BarLine(uint64_t index) const {
    return ClickTrack::BeatFrame(_clickTrackFrames, _clickTrackBars, static_cast<int>(4 * index));
}

uint64_t SoundEngineController::NextBarLineFrom(uint64_t from) const {
    uint64_t i = 0;
    while (BarLine(i) < from)
        ++i;
    return BarLine(i);
}

uint64_t SoundEngineController::LineLeadFrames() const {
    return static_cast<uint64_t>(_clickTrackRate) * kLineLeadMs / 1000;
}

bool SoundEngineController::ClickVoicePosition(uint32_t* position) const {
    bool playing = false;
    return _clickTrackFrames > 0 && _metronomeVoice.IsPlaying(&playing) == mixer::Result::Ok &&
           playing &&
           _metronomeVoice.GetPosition(position, mixer::TimeUnit::PcmFrames) == mixer::Result::Ok;
}

void SoundEngineController::FollowLine(uint32_t position, uint64_t distance) {
    _line.distance = distance;
    _line.elapsed = 0;
    _line.lastPosition = position;
    _line.scheduled = false;
}

bool SoundEngineController::StartTakeTiming() {
    const bool countIn = _timing.countIn;
    const bool barLocked = _timing.barLockedRecording;
    if (!countIn && !barLocked)
        return false;
    const bool clock = _loopsStarted && _beat != -1;
    uint32_t position = 0;
    if (clock && ClickVoicePosition(&position)) {
        // Loops started (or rewound) in this very frame begin on a bar line the mixer has
        // not reached yet: the take can take it.
        const bool fresh = _loopsStartFrame == core::FrameClock::Instance().FrameCount();
        const uint64_t next = NextBarLineFrom(fresh ? position : position + LineLeadFrames());
        const uint64_t line =
            countIn ? next + (BarLine(1) - BarLine(0)) : next;  // one bar after the next
        FollowLine(position, line - position);
        _waitingForTake = true;
        _waitIsCountIn = countIn;
        _countInClicks = false;  // from half a beat before the count-in bar
        core::Log::Info(std::string(countIn ? "Record count-in" : "Record at the next bar line") +
                        ": the take starts in " + std::to_string(line - position) + " frames");
        TickTakeTiming();
        UpdateMetronome();
        return true;
    }
    if (countIn) {
        // No clock: the click voice starts (from its first beat) at the next frame, after its
        // group's level has risen, so the first click is whole.
        _waitingForTake = true;
        _waitIsCountIn = true;
        _countInVoicePending = true;
        _countInClicks = true;
        core::Log::Info("Record count-in: one bar from the first click");
        UpdateMetronome();
        return true;
    }
    // Bar-locked without a clock: the bars are the click voice's, from its first beat, which
    // starts in the take's first block.
    if (!StartMetronomeVoice()) {
        core::Log::Warning("Record: no loop sample to lock the take to bars; recording now");
        return false;
    }
    FollowLine(0, 0);
    return false;
}

void SoundEngineController::RestartCountInFromZero() {
    // The click voice was rewound (the loops started or were rewound): a count-in started
    // without a clock starts its bar again with it.
    if (!_waitingForTake || !_waitIsCountIn || _clickTrackFrames == 0)
        return;
    if (_line.scheduled)
        _recorderDSP.SetBypass(true);  // replaces the waiting switch
    FollowLine(0, BarLine(1));
    _countInVoicePending = false;
    _countInClicks = true;
    UpdateMetronome();
}

void SoundEngineController::TickTakeTiming() {
    if (_countInVoicePending) {
        _countInVoicePending = false;
        if (!StartMetronomeVoice()) {
            core::Log::Warning("Record count-in: no loop sample to count in with; recording now");
            _waitingForTake = false;
            _countInClicks = false;
            UpdateMetronome();
            BeginTake();
            return;
        }
        RestartCountInFromZero();
        return;
    }
    if (!_waitingForTake && !_takeEndPending.load(std::memory_order_relaxed))
        return;
    uint32_t position = 0;
    if (!ClickVoicePosition(&position))
        return;
    const uint64_t len = _clickTrackFrames;
    _line.elapsed += (position + len - _line.lastPosition) % len;
    _line.lastPosition = position;
    const uint64_t remaining = _line.distance > _line.elapsed ? _line.distance - _line.elapsed : 0;
    if (!_line.scheduled && remaining + LineLeadFrames() <= len) {
        // Within one lap of the click voice: its position names the frame.
        mixer::Schedule at;
        at.reference = _metronomeVoice;
        at.position = static_cast<uint32_t>((position + remaining) % len);
        if (_waitingForTake) {
            // The flag first: the tap, closed until the scheduled frame, counts from there.
            _isRecording.store(true, std::memory_order_seq_cst);
            _recorderDSP.SetBypassAt(false, at);
        } else {
            _recorderDSP.SetBypassAt(true, at);
        }
        _line.scheduled = true;
    }
    if (_waitingForTake && _waitIsCountIn) {
        // The clicks sound over the count-in bar, from half a beat before its bar line to
        // half a beat before the take's: the first click is not faded in, the last has
        // ended and the take's first is not cut.
        const uint64_t bar = BarLine(1) - BarLine(0);
        const uint64_t halfBeat = bar / 8;
        const bool clicks = remaining <= bar + halfBeat && remaining > halfBeat;
        if (clicks != _countInClicks) {
            _countInClicks = clicks;
            UpdateMetronome();
        }
    }
    if (remaining > 0)
        return;
    if (_waitingForTake) {
        _waitingForTake = false;
        core::Log::Info("Record: the take started on its bar line");
    } else {
        _takeEndPending.store(false, std::memory_order_relaxed);
    }
}

bool SoundEngineController::ScheduleBarLockedEnd() {
    uint32_t position = 0;
    if (!_timing.barLockedRecording || !ClickVoicePosition(&position))
        return false;
    const uint64_t line = NextBarLineFrom(position + LineLeadFrames());
    FollowLine(position, line - position);
    _takeEndPending.store(true, std::memory_order_relaxed);
    core::Log::Info("Record Stop: the take ends at the next bar line, in " +
                    std::to_string(line - position) + " frames");
    TickTakeTiming();
    return true;
}

bool SoundEngineController::CancelWaitingTake() {
    if (!_waitingForTake && !_countInVoicePending)
        return false;
    core::Log::Info("Record Stop: cancelled before the take started; no take");
    _waitingForTake = false;
    _countInClicks = false;
    _countInVoicePending = false;
    _isRecording.store(false, std::memory_order_seq_cst);
    _recorderDSP.SetBypass(true);  // replaces a switch still waiting
    UpdateMetronome();
    DropPendingTake();
    return true;
}

}  // namespace engine
