#pragma once
// The secondary analytics back-end: a separate service that needs no readiness flag. It
// buffers reported events and writes them, one JSON line each, to
// analytics/secondary.jsonl: once kBufferLimit events are buffered, kFlushIntervalMs after
// the first buffered event (a main-thread timer), and whenever it is flushed (the app
// flushes it at exit). While the file cannot be written it keeps the newest kMaxBuffered
// events, drops older ones and says so once in the log.

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "services/AnalyticsParameters.h"
#include "services/JsonLinesFile.h"

namespace services {

class SecondaryAnalyticsBackend {
  public:
    static constexpr size_t kBufferLimit = 100;
    static constexpr size_t kMaxBuffered = 1000;
    static constexpr int64_t kFlushIntervalMs = 10000;

    SecondaryAnalyticsBackend();
    virtual ~SecondaryAnalyticsBackend() = default;

    // Buffers the event; writes the buffer when it is full. A failed write is not thrown
    // (the events stay buffered, bounded). Thread-safe.
    virtual void ReportEvent(const std::string& name, const AnalyticsParameters& parameters);
    // Writes the buffered events; on failure they stay buffered and the error is thrown.
    virtual void Flush();
    size_t Buffered() const;
    // Events dropped, oldest first, because the file could not be written for a while.
    uint64_t Dropped() const;

    std::filesystem::path File() const;

  private:
    // Shared with the flush timer, which must not outlive it.
    struct State {
        State();
        mutable std::mutex mutex;
        JsonLinesFile file;
        std::deque<nlohmann::ordered_json> buffer;
        size_t sinceAttempt = 0;  // events buffered since the last write attempt
        uint64_t dropped = 0;
        uint64_t droppedWhileFailing = 0;
        bool failing = false;  // the last write failed (and was logged)
        bool timerArmed = false;
        int64_t timerArmedAtMs = 0;
    };

    // Writes the buffer (mutex held); the error text when that failed.
    static std::optional<std::string> WriteLocked(State& state);
    // Main thread: makes sure a flush timer is pending while events are buffered.
    static void ArmTimer(const std::shared_ptr<State>& state);
    static void OnTimer(const std::weak_ptr<State>& weak);

    std::shared_ptr<State> _state;
};

}  // namespace services
