#include "midi/ClockSchedule.h"

#include <algorithm>
#include <cmath>

namespace midi {

namespace {

constexpr double kNsPerMinute = 60e9;

double TickNs(double bpm) {
    return kNsPerMinute / (bpm * ClockSchedule::kTicksPerBeat);
}

}  // namespace

int64_t ClockSchedule::TickTime(const BeatAnchor& anchor, int64_t k) {
    const double beats = static_cast<double>(k) / kTicksPerBeat - anchor.beat;
    return anchor.atNs + static_cast<int64_t>(std::llround(beats * kNsPerMinute / anchor.bpm));
}

size_t ClockSchedule::Next(const BeatAnchor& anchor, int64_t fromNs, int64_t toNs, ClockEvent* out,
                           size_t capacity) {
    size_t n = 0;
    auto emit = [&](int64_t at, uint8_t byte) {
        if (n >= capacity)
            return false;
        out[n++] = ClockEvent{std::max(at, fromNs), {byte, 0, 0}, 1};
        return true;
    };
    const bool running = anchor.running && HasTempo(anchor);
    if (_running && (!running || anchor.generation != _generation)) {
        // Every loop stopped (or the loops started again without a stop seen between).
        if (!emit(fromNs, kStop))
            return n;
        _running = false;
        // The ticks of the stopped clock go on from the last one of the run.
        _stoppedTicking = _startSent && _nextTick > 0;
        if (_stoppedTicking)
            _lastTickNs = std::min(_lastTickNs, fromNs);
    }
    if (running && !_running) {
        _running = true;
        _startSent = false;
        _generation = anchor.generation;
        _nextTick = 0;
        // Where the run stands: a start seen late still starts from the first beat; a run
        // joined later is joined on its next sixteenth.
        const double beatAtFrom = anchor.beat + (fromNs - anchor.atNs) * anchor.bpm / kNsPerMinute;
        const auto due = static_cast<int64_t>(std::ceil(beatAtFrom * kTicksPerBeat));
        _join = due > kLateStartTicks;
        if (_join)
            _nextTick = (due + kTicksPerSixteenth - 1) / kTicksPerSixteenth * kTicksPerSixteenth;
    }
    if (_running) {
        // A far jump of the beat clock: the follower is put back in step, not flooded.
        if (TickTime(anchor, _nextTick + kMaxLateTicks) < fromNs) {
            const double beatAtFrom =
                anchor.beat + (fromNs - anchor.atNs) * anchor.bpm / kNsPerMinute;
            _nextTick = std::max<int64_t>(
                _nextTick, static_cast<int64_t>(std::ceil(beatAtFrom * kTicksPerBeat)));
        }
        while (true) {
            const int64_t at = TickTime(anchor, _nextTick);
            if (at >= toNs)
                break;
            if (!_startSent) {
                // Start, then the first tick at once: the follower's first beat is there. A
                // join: the sixteenth (within the song position's 14 bits, whole bars),
                // then Continue and its tick.
                if (n + 3 > capacity)
                    break;
                if (_join) {
                    const int64_t sixteenth = (_nextTick / kTicksPerSixteenth) % 16384;
                    out[n++] = ClockEvent{std::max(at, fromNs),
                                          {kSongPosition, static_cast<uint8_t>(sixteenth & 0x7F),
                                           static_cast<uint8_t>(sixteenth >> 7)},
                                          3};
                    emit(at, kContinue);
                } else {
                    emit(at, kStart);
                }
                _startSent = true;
            }
            if (!emit(at, kTick))
                break;
            _lastTickNs = std::max(at, fromNs);
            ++_nextTick;
        }
        return n;
    }
    // Stopped: ticks at the tempo, so a follower keeps its tempo until the next Start.
    if (!HasTempo(anchor)) {
        _stoppedTicking = false;
        return n;
    }
    const double interval = TickNs(anchor.bpm);
    int64_t at =
        _stoppedTicking ? _lastTickNs + static_cast<int64_t>(std::llround(interval)) : fromNs;
    if (at < fromNs - static_cast<int64_t>(interval * kMaxLateTicks))
        at = fromNs;
    while (at < toNs) {
        if (!emit(at, kTick))
            break;
        _lastTickNs = std::max(at, fromNs);
        _stoppedTicking = true;
        at = _lastTickNs + static_cast<int64_t>(std::llround(interval));
    }
    return n;
}

size_t ClockSchedule::SwitchOff(int64_t atNs, ClockEvent* out, size_t capacity) {
    size_t n = 0;
    if (_running && capacity > 0)
        out[n++] = ClockEvent{atNs, {kStop, 0, 0}, 1};
    *this = ClockSchedule();
    return n;
}

}  // namespace midi
