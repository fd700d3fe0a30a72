#pragma once
// The frame loop's one wait: until the next frame is due or an input event arrives,
// whichever comes first. A window waits in SDL (which wakes for the window system's
// events); a headless run has no window system, and waits on a condition that SDL's event
// watch signals for every event pushed into the queue from any thread. Work posted to the
// main thread's dispatcher wakes a wait that asked for it (an idle frame loop, which runs
// its frames far apart, so that such work does not wait for the next one).

#include <SDL.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace app {

class FrameWaiter {
  public:
    explicit FrameWaiter(bool headless);
    ~FrameWaiter();
    FrameWaiter(const FrameWaiter&) = delete;
    FrameWaiter& operator=(const FrameWaiter&) = delete;

    // Returns true as soon as an event is pending (or, with wakeOnPost, work was posted to
    // the dispatcher), false once deadlineNs (steady-clock nanoseconds, see NowNs) has
    // passed without one.
    bool WaitUntil(int64_t deadlineNs, bool wakeOnPost = false);
    static int64_t NowNs();

  private:
    static int Watch(void* user, SDL_Event* event);
    static void WakeForPost(void* user);
    bool _headless;
    std::mutex _mutex;
    std::condition_variable _wake;
    bool _pending = false;
    std::atomic<bool> _wakeOnPost{false};
    uint32_t _wakeEvent = 0;  // SDL's user event type that wakes a window's wait
};

}  // namespace app
