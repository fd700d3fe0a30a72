#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/Dispatcher.h"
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
