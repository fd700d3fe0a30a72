// The process-wide pool's shutdown, which a process that returns from main runs before its
// static destructors: every job queued by then has run, no worker is left, and a later
// use makes a new pool.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/WorkerPool.h"

namespace {

TEST(WorkerPoolShutdown, RunsEveryQueuedJobJoinsAndALaterUseMakesANewPool) {
    auto& pool = core::WorkerPool::Instance();
    const int queued = 4 * pool.ThreadCount();
    // The workers are held inside their first jobs until another thread lets them go, so
    // (most likely) the rest are still queued when Shutdown is called; it must run them all
    // before it returns.
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    std::atomic<int> ran{0};
    for (int i = 0; i < queued; ++i)
        pool.Submit([&] {
            std::unique_lock lock(m);
            cv.wait(lock, [&] { return release; });
            ++ran;
        });
    std::thread releaser([&] {
        std::this_thread::yield();
        std::lock_guard lock(m);
        release = true;
        cv.notify_all();
    });
    core::WorkerPool::Shutdown();
    releaser.join();
    EXPECT_EQ(ran.load(), queued);

    auto& again = core::WorkerPool::Instance();
    std::atomic<bool> done{false};
    std::thread::id worker;
    again.Submit([&] {
        worker = std::this_thread::get_id();
        done = true;
    });
    ASSERT_TRUE(again.WaitIdle(std::chrono::minutes(1)));
    EXPECT_TRUE(done.load());
    EXPECT_NE(worker, std::this_thread::get_id());
}

}  // namespace
