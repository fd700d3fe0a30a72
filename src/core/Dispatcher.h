#pragma once
// The main-thread dispatcher: any thread posts work, the frame loop drains it once per
// frame together with the timers that have come due on the frame clock.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace core {

class Dispatcher {
  public:
    using TimerId = uint64_t;

    static Dispatcher& Instance();

    // Thread-safe: queues fn to run on the main thread at the next drain, and calls the
    // wake handler, so a frame loop waiting for input runs its next frame at once.
    void Post(std::function<void()> fn);
    // The frame loop's: called by Post on the posting thread (any thread), without the
    // dispatcher's lock held; null for none.
    void SetWakeHandler(void (*wake)(void* user), void* user);

    // Main thread: runs fn once the frame clock has advanced by at least ms.
    TimerId After(int64_t ms, std::function<void()> fn);
    TimerId AfterNs(int64_t ns, std::function<void()> fn);
    void Cancel(TimerId id);

    // Main thread: runs everything posted so far (and what those post in turn), then the
    // timers that are due at the clock's current time, in due order.
    void Drain();

    // Makes the calling thread the main thread.
    void SetMainThread();
    bool IsMainThread() const;

    size_t PendingPosts() const;
    size_t PendingTimers() const;
    // Main thread: the frame-clock time (FrameClock::NowNs) the first timer comes due at,
    // or -1 when there is none.
    int64_t NextTimerDueNs() const;
    // Forgets every posted item and timer (tests).
    void Reset();

  private:
    Dispatcher();
    mutable std::mutex _mutex;
    std::vector<std::function<void()>> _posted;
    struct Timer {
        TimerId id;
        std::function<void()> fn;
    };
    // Keyed by (due time, creation order).
    std::map<std::pair<int64_t, TimerId>, Timer> _timers;
    TimerId _nextTimer = 1;
    std::thread::id _mainThread;
    void (*_wake)(void*) = nullptr;
    void* _wakeUser = nullptr;
};

}  // namespace core
