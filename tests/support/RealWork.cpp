#include "support/RealWork.h"

#include <thread>

#include "core/Dispatcher.h"
#include "core/MainLoop.h"
#include "core/WorkerPool.h"

namespace testsupport {

bool RunFramesUntil(const std::function<bool()>& done, const std::function<void()>& frame,
                    std::chrono::steady_clock::duration deadline) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    auto nextFrame = start;
    long frames = 0;
    while (!done()) {
        const auto now = Clock::now();
        if (now - start > deadline)
            return done();
        if (frames >= kFreeFrames && now < nextFrame) {
            std::this_thread::yield();
            continue;
        }
        nextFrame = now + kFramePace;
        if (frame)
            frame();
        else
            core::MainLoop::RunFrame();
        ++frames;
        std::this_thread::yield();
    }
    return true;
}

bool SettlePendingFlows(const std::function<void()>& frame, int maxFrames) {
    int frames = 0;
    // Work on the workers is waited for on the wall clock; timers only for maxFrames
    // frames, as a flow may poll for as long as something it watches lives.
    // The workers are asked first: a job posts its result before it counts as done, so
    // once they are idle every result is in the posted queue. Asked the other way round,
    // a job could post between the two questions and its result would be left for the
    // next test's reset to drop, with the flow waiting on it.
    auto settled = [&] {
        auto& dispatcher = core::Dispatcher::Instance();
        return core::WorkerPool::Instance().WaitIdle(std::chrono::milliseconds(0)) &&
               dispatcher.PendingPosts() == 0 &&
               (dispatcher.PendingTimers() == 0 || frames >= maxFrames);
    };
    auto counted = [&] {
        ++frames;
        if (frame)
            frame();
        else
            core::MainLoop::RunFrame();
    };
    return RunFramesUntil(settled, counted) && core::Dispatcher::Instance().PendingTimers() == 0;
}

}  // namespace testsupport
