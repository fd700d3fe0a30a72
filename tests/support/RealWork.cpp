#include "support/RealWork.h"

#include <thread>

#include "core/MainLoop.h"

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

}  // namespace testsupport
