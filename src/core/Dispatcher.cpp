#include "core/Dispatcher.h"

#include "core/FrameClock.h"

namespace core {

Dispatcher& Dispatcher::Instance() {
    static Dispatcher* d = new Dispatcher();
    return *d;
}

Dispatcher::Dispatcher() : _mainThread(std::this_thread::get_id()) {}

void Dispatcher::Post(std::function<void()> fn) {
    void (*wake)(void*) = nullptr;
    void* user = nullptr;
    {
        std::lock_guard lock(_mutex);
        _posted.push_back(std::move(fn));
        wake = _wake;
        user = _wakeUser;
    }
    if (wake)
        wake(user);
}

void Dispatcher::SetWakeHandler(void (*wake)(void* user), void* user) {
    std::lock_guard lock(_mutex);
    _wake = wake;
    _wakeUser = user;
}

int64_t Dispatcher::NextTimerDueNs() const {
    return _timers.empty() ? -1 : _timers.begin()->first.first;
}

Dispatcher::TimerId Dispatcher::After(int64_t ms, std::function<void()> fn) {
    return AfterNs(ms * 1000000, std::move(fn));
}

Dispatcher::TimerId Dispatcher::AfterNs(int64_t ns, std::function<void()> fn) {
    if (ns < 0)
        ns = 0;
    int64_t due = FrameClock::Instance().NowNs() + ns;
    TimerId id = _nextTimer++;
    _timers.emplace(std::make_pair(due, id), Timer{id, std::move(fn)});
    return id;
}

void Dispatcher::Cancel(TimerId id) {
    for (auto it = _timers.begin(); it != _timers.end(); ++it) {
        if (it->second.id == id) {
            _timers.erase(it);
            return;
        }
    }
}

void Dispatcher::Drain() {
    // Posted work first; items posted while draining run in the same drain, bounded so a
    // self-reposting item cannot hang the frame.
    for (int round = 0; round < 64; ++round) {
        std::vector<std::function<void()>> batch;
        {
            std::lock_guard lock(_mutex);
            batch.swap(_posted);
        }
        if (batch.empty())
            break;
        for (auto& fn : batch)
            fn();
    }
    // Then the timers due now. Timers created while running these (even with no delay)
    // wait for the next drain.
    int64_t now = FrameClock::Instance().NowNs();
    TimerId lastExisting = _nextTimer;
    while (!_timers.empty()) {
        auto it = _timers.begin();
        if (it->first.first > now)
            break;
        // Find the first due timer that existed before this drain started running timers.
        while (it != _timers.end() && it->first.first <= now && it->first.second >= lastExisting)
            ++it;
        if (it == _timers.end() || it->first.first > now)
            break;
        auto fn = std::move(it->second.fn);
        _timers.erase(it);
        fn();
    }
}

void Dispatcher::SetMainThread() {
    _mainThread = std::this_thread::get_id();
}

bool Dispatcher::IsMainThread() const {
    return std::this_thread::get_id() == _mainThread;
}

size_t Dispatcher::PendingPosts() const {
    std::lock_guard lock(_mutex);
    return _posted.size();
}

size_t Dispatcher::PendingTimers() const {
    return _timers.size();
}

void Dispatcher::Reset() {
    {
        std::lock_guard lock(_mutex);
        _posted.clear();
    }
    _timers.clear();
}

}  // namespace core
