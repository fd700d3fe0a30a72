/*
 * Checks that Service and Singleton build one instance per type, even when two threads ask at
 * once, and that a throwing constructor does not block later attempts. Constructors count their
 * runs in globals that are never reset, and each probe type belongs to a single test, so exact
 * totals can be asserted.
 */
#include "framework/Singleton.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "framework/Service.h"

namespace {

std::atomic<int> g_serviceConstructions{0};
std::atomic<int> g_singletonConstructions{0};
std::atomic<int> g_flakyAttempts{0};

class CountingService : public framework::Service<CountingService> {
  public:
    CountingService() {
        ++g_serviceConstructions;
        // Make the creation window wide enough for the other thread to arrive.
        for (int i = 0; i < 1000; ++i)
            std::this_thread::yield();
    }
};

class CountingSingleton : public framework::Singleton<CountingSingleton> {
  public:
    CountingSingleton() { ++g_singletonConstructions; }
};

class FlakySingleton : public framework::Singleton<FlakySingleton> {
  public:
    FlakySingleton() {
        // The attempt is counted before the throw, so one failed and one successful construction
        // add up to 2.
        if (++g_flakyAttempts == 1)
            throw std::runtime_error("first construction fails");
    }
};

TEST(Service, TwoThreadsGetTheSameInstance) {
    std::atomic<bool> go{false};
    CountingService* seen[2] = {nullptr, nullptr};
    auto ask = [&](int slot) {
        // Both threads spin here until the flag is set, so that their first calls to Instance()
        // overlap as closely as possible.
        while (!go.load()) {
        }
        seen[slot] = &CountingService::Instance();
    };
    std::thread a(ask, 0), b(ask, 1);
    go = true;
    a.join();
    b.join();
    EXPECT_NE(seen[0], nullptr);
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(g_serviceConstructions.load(), 1);
    EXPECT_EQ(&CountingService::Instance(), seen[0]);
    EXPECT_EQ(CountingService::Instance().InitResult(), framework::ServiceInitResult::DONE);
}

TEST(Singleton, OneInstancePerType) {
    auto* a = &CountingSingleton::Instance();
    auto* b = &CountingSingleton::Instance();
    EXPECT_EQ(a, b);
    EXPECT_EQ(g_singletonConstructions.load(), 1);
}

TEST(Singleton, AFailedCreationIsRetriedOnTheNextAccess) {
    // The exception must reach the caller and leave no half-built instance registered.
    EXPECT_THROW(FlakySingleton::Instance(), std::runtime_error);
    FlakySingleton* p = &FlakySingleton::Instance();
    EXPECT_EQ(p, &FlakySingleton::Instance());
    EXPECT_EQ(g_flakyAttempts.load(), 2);
}

}  // namespace
