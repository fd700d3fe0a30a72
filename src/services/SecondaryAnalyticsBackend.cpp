/*
 * Collects events in a shared State and writes them in batches. ReportEvent buffers under the
 * mutex, may write at once, then has ArmTimer schedule OnTimer, which writes and re-arms while
 * events are left. The writes go through WriteLocked, which expects the mutex held and reports
 * failure as text instead of throwing; Flush turns that into an exception.
 */
#include "services/SecondaryAnalyticsBackend.h"

#include <stdexcept>
#include <vector>

#include "core/Dispatcher.h"
#include "core/FrameClock.h"
#include "core/Log.h"

namespace services {

SecondaryAnalyticsBackend::State::State() : file("analytics/secondary.jsonl") {}

SecondaryAnalyticsBackend::SecondaryAnalyticsBackend() : _state(std::make_shared<State>()) {}

std::filesystem::path SecondaryAnalyticsBackend::File() const {
    return _state->file.Path();
}

void SecondaryAnalyticsBackend::ReportEvent(const std::string& name,
                                            const AnalyticsParameters& parameters) {
    nlohmann::ordered_json params = nlohmann::ordered_json::object();
    for (const auto& [k, v] : parameters)
        params[k] = v;
    nlohmann::ordered_json line{
        {"time", JsonLinesFile::Timestamp()}, {"event", name}, {"params", params}};
    {
        std::lock_guard lock(_state->mutex);
        State& s = *_state;
        s.buffer.push_back(std::move(line));
        ++s.sinceAttempt;
        // Counts events since the last attempt, not the buffer size, so a failing file is not
        // retried at every event: if the attempt at 100 buffered events fails, the next one from
        // here comes at 200, unless a timer or Flush tries sooner.
        if (s.sinceAttempt >= kBufferLimit)
            WriteLocked(s);  // a failure is logged there, once
        // Trimmed after the write attempt, so events are dropped only when that attempt did not
        // empty the buffer.
        while (s.buffer.size() > kMaxBuffered) {
            s.buffer.pop_front();
            ++s.dropped;
            ++s.droppedWhileFailing;
        }
    }
    // The lock above is already released here, as ArmTimer takes the same non-recursive mutex.
    if (core::Dispatcher::Instance().IsMainThread()) {
        ArmTimer(_state);
    } else {
        // The ad network's notices report from their own threads; timers are the main
        // thread's.
        core::Dispatcher::Instance().Post([weak = std::weak_ptr<State>(_state)] {
            if (auto state = weak.lock())
                ArmTimer(state);
        });
    }
}

void SecondaryAnalyticsBackend::Flush() {
    std::lock_guard lock(_state->mutex);
    if (auto error = WriteLocked(*_state))
        throw std::runtime_error(*error);
}

size_t SecondaryAnalyticsBackend::Buffered() const {
    std::lock_guard lock(_state->mutex);
    return _state->buffer.size();
}

uint64_t SecondaryAnalyticsBackend::Dropped() const {
    std::lock_guard lock(_state->mutex);
    return _state->dropped;
}

std::optional<std::string> SecondaryAnalyticsBackend::WriteLocked(State& s) {
    // Reset whatever the outcome, since a failed attempt also starts a new count.
    s.sinceAttempt = 0;
    if (s.buffer.empty())
        return std::nullopt;
    try {
        // Append gets a copy, so the buffer is intact if it throws.
        s.file.Append(std::vector<nlohmann::ordered_json>(s.buffer.begin(), s.buffer.end()));
    } catch (const std::exception& e) {
        // The flag limits the warning to the first failure of a run; the next successful write
        // clears it and reports what was lost meanwhile.
        if (!s.failing) {
            s.failing = true;
            core::Log::Warningf(
                "secondary analytics: {}; keeping the newest {} events until it can be written",
                e.what(), kMaxBuffered);
        }
        return std::string(e.what());
    }
    s.buffer.clear();
    if (s.failing) {
        s.failing = false;
        if (s.droppedWhileFailing > 0)
            core::Log::Infof("secondary analytics: written again; {} events were dropped",
                             s.droppedWhileFailing);
        s.droppedWhileFailing = 0;
    }
    return std::nullopt;
}

void SecondaryAnalyticsBackend::ArmTimer(const std::shared_ptr<State>& state) {
    const int64_t now = core::FrameClock::Instance().NowMs();
    {
        std::lock_guard lock(state->mutex);
        if (state->buffer.empty())
            return;
        // A timer that should long have run was dropped (the dispatcher was reset, or the
        // clock restarted): arm a new one.
        const bool pending = state->timerArmed && now >= state->timerArmedAtMs &&
                             now - state->timerArmedAtMs <= 2 * kFlushIntervalMs;
        // Armed at 5000 ms, a timer counts as pending up to 25000 ms; later than that, or with a
        // clock that now reads below 5000, a new one is armed.
        if (pending)
            return;
        state->timerArmed = true;
        state->timerArmedAtMs = now;
    }
    core::Dispatcher::Instance().After(kFlushIntervalMs,
                                       [weak = std::weak_ptr<State>(state)] { OnTimer(weak); });
}

void SecondaryAnalyticsBackend::OnTimer(const std::weak_ptr<State>& weak) {
    auto state = weak.lock();
    if (!state)
        return;
    {
        std::lock_guard lock(state->mutex);
        // Cleared before ArmTimer runs below, which would otherwise take this finished timer for a
        // pending one and leave the remaining events without a timer.
        state->timerArmed = false;
        WriteLocked(*state);  // a failure is logged there, once; the events stay
    }
    ArmTimer(state);  // again while events are left
}

}  // namespace services
