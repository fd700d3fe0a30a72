/*
 * Repeats one fixed sequence per frame over shared singletons; the multi-frame runners add only
 * counting and a stop condition to RunFrame.
 */
#include "core/MainLoop.h"

#include "core/Dispatcher.h"
#include "core/FrameClock.h"
#include "core/Log.h"
#include "core/WorkerPool.h"

namespace core {

Event<>& MainLoop::BeforeDrain() {
    static Event<>* ev = new Event<>();
    return *ev;
}

void MainLoop::RunFrame() {
    FrameClock::Instance().BeginFrame();
    BeforeDrain().Raise();
    Dispatcher::Instance().Drain();
}

void MainLoop::RunFrames(int n) {
    for (int i = 0; i < n; ++i)
        RunFrame();
}

bool MainLoop::RunUntil(const std::function<bool()>& pred, int maxFrames) {
    for (int i = 0; i < maxFrames; ++i) {
        if (pred())
            return true;
        RunFrame();
    }
    // Checks once more so that a condition met by the last frame counts; with maxFrames 0 this is
    // the only check.
    return pred();
}

void MainLoop::ResetForTests(double stepSeconds) {
    // Comes before the dispatcher reset, so that anything finishing jobs post is cleared too.
    if (!WorkerPool::Instance().WaitIdle(std::chrono::minutes(1)))
        Log::Warning("MainLoop.ResetForTests: workers still busy after a minute");
    Dispatcher::Instance().SetMainThread();
    Dispatcher::Instance().Reset();
    BeforeDrain().Clear();
    FrameClock::Instance().SetVirtual(stepSeconds);
}

}  // namespace core
