#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "core/Async.h"
#include "core/FrameClock.h"
#include "core/Log.h"
#include "core/MainLoop.h"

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
    core::MainLoop::RunUntil([&] { return t.IsDone(); }, 100000);
    ASSERT_TRUE(t.IsDone());
    EXPECT_NE(t.Result(), main);
    bool onMain = false;
    auto flow = [](Task<std::thread::id> w, bool* onMain) -> Task<void> {
        co_await w;
        *onMain = core::Dispatcher::Instance().IsMainThread();
    }(core::RunOnWorker([] { return std::this_thread::get_id(); }), &onMain);
    core::MainLoop::RunUntil([&] { return flow.IsDone(); }, 100000);
    EXPECT_TRUE(onMain);
}

TEST(Task, SpawnReportsFailureAsUnhandledError) {
    core::LogCapture logs;
    std::string reported;
    core::UnhandledErrors::SetReporter(
        [&](std::exception_ptr e) { reported = core::DescribeException(e); });
    core::Spawn(Throws());
    core::MainLoop::RunFrames(5);
    EXPECT_EQ(reported, "boom");
    EXPECT_TRUE(logs.Contains(core::LogLevel::Error, "unhandled error: boom"));
    core::UnhandledErrors::SetReporter(nullptr);
}
