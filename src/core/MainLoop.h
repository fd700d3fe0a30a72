#pragma once
// The core part of one frame, for the app's frame loop and for tests that run in
// virtual time: advance the clock, let the frame hooks run (the mixer's manual driver
// renders the frame's audio there), drain the dispatcher.

#include <functional>

#include "core/Event.h"
#include "core/Task.h"

namespace core {

class MainLoop {
  public:
    // Raised right after the clock advanced, before posted work and timers run.
    static Event<>& BeforeDrain();

    static void RunFrame();
    static void RunFrames(int n);
    // Runs frames until pred is true (checked before each frame); false if maxFrames ran out.
    static bool RunUntil(const std::function<bool()>& pred, int maxFrames);
    template <class T>
    static bool RunUntilDone(const Task<T>& task, int maxFrames) {
        return RunUntil([&] { return task.IsDone(); }, maxFrames);
    }

    // Tests: virtual clock at zero, the caller as main thread, nothing pending: it first
    // waits (up to a minute) for the worker pool to finish what it runs, so a job started
    // by one test cannot land in the next.
    static void ResetForTests(double stepSeconds = 1.0 / 60.0);
};

}  // namespace core
