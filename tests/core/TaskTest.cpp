/*
 * Covers the life of a coroutine task: it starts at once, suspends on a delay or a worker job,
 * resumes on the main thread and passes its value or exception to whoever awaits it. Time is
 * virtual and moves with the frames the main loop runs, so delays are stepped through rather than
 * slept.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "core/Async.h"
#include "core/FrameClock.h"
#include "core/Log.h"
#include "core/MainLoop.h"
#include "support/RealWork.h"

using core::Task;

namespace {

Task<int> Immediate(int v) {
    co_return v;
}

Task<int> AfterDelay(int ms, int v, std::vector<std::string>* trace) {
    trace->push_back("start");
    co_await core::Delay(ms);
    trace->push_back("resumed");
    co_return v;
}

Task<void> Throws() {
    co_await core::Delay(10);
    throw std::runtime_error("boom");
}

// The exception is thrown after a suspension, so it has to travel through the awaited task to
// reach this handler.
Task<std::string> CatchesFromAwaited() {
    try {
        co_await Throws();
    } catch (const std::exception& e) {
        co_return std::string("caught ") + e.what();
    }
    co_return "none";
}

}  // namespace

TEST(Task, StartsEagerlyAndRunsToFirstSuspension) {
    std::vector<std::string> trace;
    auto t = AfterDelay(100, 7, &trace);
    ASSERT_EQ(trace, std::vector<std::string>{"start"});
    EXPECT_FALSE(t.IsDone());
    core::MainLoop::RunUntilDone(t, 100);
    EXPECT_EQ(trace.size(), 2u);
    EXPECT_EQ(t.Result(), 7);
}

// Awaiting does not use up the result: two awaits of one finished task give 3 + 3 = 6, with no
// frame run.
TEST(Task, CompletedTaskIsAwaitableManyTimes) {
    auto t = Immediate(3);
    ASSERT_TRUE(t.IsDone());
    auto twice = [](Task<int> inner) -> Task<int> {
        int a = co_await inner;
        int b = co_await inner;
        co_return a + b;
    }(t);
    EXPECT_EQ(twice.Result(), 6);
}

TEST(Task, ExceptionReachesTheAwaiter) {
    auto t = CatchesFromAwaited();
    core::MainLoop::RunUntilDone(t, 100);
    EXPECT_EQ(t.Result(), "caught boom");
}

TEST(Task, DelayCompletesAfterVirtualTimeNotBefore) {
    auto t = core::Delay(100);
    // 1/60 s frames: 100 ms have passed after the 6th frame.
    for (int i = 0; i < 5; ++i) {
        // Five frames come to 83.3 ms, still short of the delay.
        core::MainLoop::RunFrame();
        EXPECT_FALSE(t.IsDone()) << "frame " << i + 1;
    }
    core::MainLoop::RunFrame();
    EXPECT_TRUE(t.IsDone());
    EXPECT_GE(core::FrameClock::Instance().NowMs(), 100);
}

TEST(Task, RunOnWorkerResumesOnMainThread) {
    auto t = core::RunOnWorker([] { return std::this_thread::get_id(); });
    auto main = std::this_thread::get_id();
    ASSERT_TRUE(testsupport::RunFramesUntilDone(t));
    EXPECT_NE(t.Result(), main);
    bool onMain = false;
    // The task and the pointer are parameters, not captures: parameters are copied into the
    // coroutine frame, while captures would die with the temporary lambda at the first suspension.
    auto flow = [](Task<std::thread::id> w, bool* onMain) -> Task<void> {
        co_await w;
        *onMain = core::Dispatcher::Instance().IsMainThread();
    }(core::RunOnWorker([] { return std::this_thread::get_id(); }), &onMain);
    ASSERT_TRUE(testsupport::RunFramesUntilDone(flow));
    EXPECT_TRUE(onMain);
}

// A job still running when a test ends must not land in the next one: the per-test reset
// waits for the pool. Without that wait the reset returns long before the job is let go.
TEST(Task, ResetForTestsWaitsForTheWorkersJobs) {
    std::atomic<bool> release{false}, finished{false};
    core::WorkerPool::Instance().Submit([&] {
        while (!release.load())
            std::this_thread::yield();
        finished.store(true);
    });
    std::thread releaser([&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
        while (std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        release.store(true);
    });
    core::MainLoop::ResetForTests();
    // The job finishes only after the releaser's 50 ms, so this holds only if the reset waited.
    EXPECT_TRUE(finished.load());
    // Joined before the idle wait, because the job spins until this thread sets release. Both
    // flags are locals the job refers to, so it must be over before the test returns.
    releaser.join();
    EXPECT_TRUE(core::WorkerPool::Instance().WaitIdle(std::chrono::minutes(1)));
}

TEST(Task, SpawnReportsFailureAsUnhandledError) {
    core::LogCapture logs;
    std::string reported;
    core::UnhandledErrors::SetReporter(
        [&](std::exception_ptr e) { reported = core::DescribeException(e); });
    core::Spawn(Throws());
    // The first frame of 16.7 ms already passes the 10 ms delay.
    core::MainLoop::RunFrames(5);
    EXPECT_EQ(reported, "boom");
    EXPECT_TRUE(logs.Contains(core::LogLevel::Error, "unhandled error: boom"));
    // The reporter refers to a local string and must not outlive this test.
    core::UnhandledErrors::SetReporter(nullptr);
}
