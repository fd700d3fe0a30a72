#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/Dispatcher.h"
#include "core/FrameClock.h"
#include "core/MainLoop.h"

TEST(Dispatcher, PostsFromOtherThreadsRunOnMainThreadAtDrain) {
    auto& d = core::Dispatcher::Instance();
    std::atomic<int> ranOffMain{0};
    int ran = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 250; ++i)
                d.Post([&] {
                    if (!d.IsMainThread())
                        ranOffMain++;
                    ++ran;
                });
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(ran, 0);  // nothing runs before the drain
    core::MainLoop::RunFrame();
    EXPECT_EQ(ran, 1000);
    EXPECT_EQ(ranOffMain.load(), 0);
}

TEST(Dispatcher, TimersRunInDueOrderAndZeroDelayWaitsForNextDrain) {
    auto& d = core::Dispatcher::Instance();
    std::vector<int> order;
    d.After(30, [&] { order.push_back(30); });
    d.After(10, [&] { order.push_back(10); });
    d.After(0, [&] {
        order.push_back(0);
        d.After(0, [&] { order.push_back(-1); });
    });
    core::MainLoop::RunFrame();  // 16.7 ms
    EXPECT_EQ(order, (std::vector<int>{0, 10}));
    core::MainLoop::RunFrame();  // 33.3 ms
    EXPECT_EQ(order, (std::vector<int>{0, 10, -1, 30}));
}

// What a waiting frame loop needs to know: when the first timer comes due, and that work
// was posted (the wake handler runs on the posting thread, once per post).
TEST(Dispatcher, TellsAWaitingLoopTheNextTimerAndEveryPost) {
    auto& d = core::Dispatcher::Instance();
    EXPECT_EQ(d.NextTimerDueNs(), -1);
    const int64_t now = core::FrameClock::Instance().NowNs();
    auto late = d.After(50, [] {});
    d.After(20, [] {});
    EXPECT_EQ(d.NextTimerDueNs(), now + 20'000'000);
    core::MainLoop::RunFrames(2);  // 33 ms: the 20 ms timer ran
    EXPECT_EQ(d.NextTimerDueNs(), now + 50'000'000);
    d.Cancel(late);
    EXPECT_EQ(d.NextTimerDueNs(), -1);

    struct Wakes {
        std::atomic<int> count{0};
        std::atomic<bool> offMain{false};
    } wakes;
    d.SetWakeHandler(
        [](void* user) {
            auto* w = static_cast<Wakes*>(user);
            if (!core::Dispatcher::Instance().IsMainThread())
                w->offMain = true;
            // The work is queued before the loop is woken to run it.
            if (core::Dispatcher::Instance().PendingPosts() > 0)
                ++w->count;
        },
        &wakes);
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i)
            d.Post([] {});
    });
    worker.join();
    d.SetWakeHandler(nullptr, nullptr);
    d.Post([] {});
    EXPECT_EQ(wakes.count.load(), 3);
    EXPECT_TRUE(wakes.offMain.load());
    core::MainLoop::RunFrame();
}
