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
    auto settled = [&] {
        auto& dispatcher = core::Dispatcher::Instance();
        return frames >= maxFrames ||
               (dispatcher.PendingTimers() == 0 && dispatcher.PendingPosts() == 0 &&
                core::WorkerPool::Instance().WaitIdle(std::chrono::milliseconds(0)));
    };
    auto counted = [&] {
        ++frames;
        if (frame)
            frame();
        else
            core::MainLoop::RunFrame();
    };
    return RunFramesUntil(settled, counted) && frames < maxFrames;
}

}  // namespace testsupport
