#pragma once
// Waiting for work that runs on real threads (the worker pool's decoding, HTTP and file
// I/O, an MP3 writer, a test server). A virtual-time frame takes microseconds while that
// work takes real time, so a number of frames is no bound for it: on a loaded machine the
// worker may not even have started after a hundred thousand frames. These helpers yield
// the processor between frames and give up only after a generous wall-clock deadline.

#include <chrono>
#include <functional>

#include "core/Task.h"

namespace testsupport {

// Long enough for any loaded CI machine; a hang still fails the test, not the run.
inline constexpr std::chrono::seconds kRealWorkDeadline{60};
// The first frames run as fast as they can (most waits end within them, and benchmarks
// wait with these helpers too); after that at most one frame runs per kFramePace of
// wall-clock time, so virtual time runs at most about 80 times faster than the work it
// waits for (a harness that keeps every rendered sample would otherwise fill the memory
// while a slow worker catches up).
inline constexpr int kFreeFrames = 10'000;
inline constexpr std::chrono::microseconds kFramePace{200};

// Runs `frame` (by default core::MainLoop::RunFrame) until `done` holds or the deadline
// has passed; returns whether `done` holds.
bool RunFramesUntil(const std::function<bool()>& done, const std::function<void()>& frame = {},
                    std::chrono::steady_clock::duration deadline = kRealWorkDeadline);

// For a fixture's tear-down, once its scenes are gone: runs `frame` until the flows the
// test left suspended have ended (no timer or posted job pending, the workers idle): the
// workers for up to the deadline, the timers for up to `maxFrames` frames; returns
// whether they all ended. An ended
// flow frees its coroutine frame. Left alone, the next test's reset drops the timers and
// jobs they wait on, and their frames leak.
bool SettlePendingFlows(const std::function<void()>& frame = {}, int maxFrames = 600);

template <class T>
bool RunFramesUntilDone(const core::Task<T>& task, const std::function<void()>& frame = {}) {
    return RunFramesUntil([&] { return task.IsDone(); }, frame);
}

}  // namespace testsupport
