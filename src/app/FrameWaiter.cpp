#include "app/FrameWaiter.h"

#include <chrono>

#include "core/Dispatcher.h"

namespace app {

FrameWaiter::FrameWaiter(bool headless) : _headless(headless) {
    if (_headless)
        SDL_AddEventWatch(&FrameWaiter::Watch, this);
    else
        _wakeEvent = SDL_RegisterEvents(1);
    core::Dispatcher::Instance().SetWakeHandler(&FrameWaiter::WakeForPost, this);
}

FrameWaiter::~FrameWaiter() {
    core::Dispatcher::Instance().SetWakeHandler(nullptr, nullptr);
    if (_headless)
        SDL_DelEventWatch(&FrameWaiter::Watch, this);
}

void FrameWaiter::WakeForPost(void* user) {
    auto* self = static_cast<FrameWaiter*>(user);
    if (!self->_wakeOnPost.exchange(false))
        return;
    if (!self->_headless) {
        if (self->_wakeEvent != static_cast<uint32_t>(-1)) {
            SDL_Event e{};
            e.type = self->_wakeEvent;
            SDL_PushEvent(&e);
        }
        return;
    }
    {
        std::lock_guard lock(self->_mutex);
        self->_pending = true;
    }
    self->_wake.notify_one();
}

int64_t FrameWaiter::NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int FrameWaiter::Watch(void* user, SDL_Event*) {
    auto* self = static_cast<FrameWaiter*>(user);
    {
        std::lock_guard lock(self->_mutex);
        self->_pending = true;
    }
    self->_wake.notify_one();
    return 0;
}

bool FrameWaiter::WaitUntil(int64_t deadlineNs, bool wakeOnPost) {
    _wakeOnPost = wakeOnPost;
    if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT))
        return true;
    // Work posted before the flag was set did not wake anyone.
    if (wakeOnPost && core::Dispatcher::Instance().PendingPosts() > 0)
        return true;
    const int64_t now = NowNs();
    if (now >= deadlineNs)
        return false;
    if (!_headless) {
        // Whole milliseconds, rounded up: waking a little late for the frame is better
        // than spinning through a zero time-out.
        const int ms = static_cast<int>((deadlineNs - now + 999999) / 1000000);
        const bool woke = SDL_WaitEventTimeout(nullptr, ms) == 1;
        _wakeOnPost = false;
        return woke;
    }
    const auto deadline =
        std::chrono::steady_clock::time_point(std::chrono::nanoseconds(deadlineNs));
    for (;;) {
        // An event pushed after this look sets _pending, so the wait below returns at once.
        {
            std::lock_guard lock(_mutex);
            _pending = false;
        }
        if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT))
            return true;
        if (wakeOnPost && !_wakeOnPost)
            return true;  // work was posted: its frame runs now
        std::unique_lock lock(_mutex);
        if (!_wake.wait_until(lock, deadline, [this] { return _pending; })) {
            _wakeOnPost = false;
            return false;
        }
    }
}

}  // namespace app
