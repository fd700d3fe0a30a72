/*
 * Checks the polling waits: Until() ends when its condition turns true, While() when it turns
 * false. The condition is evaluated at once when the wait is created, then about every 100 ms of
 * frame time, so the tests drive the main loop frame by frame instead of sleeping.
 */
#include "framework/Wait.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "core/Dispatcher.h"
#include "core/FrameClock.h"
#include "core/MainLoop.h"

namespace {

using core::FrameClock;
using core::MainLoop;
using framework::Wait;

TEST(Wait, AConditionAlreadyMetCompletesBeforeAnyPause) {
    int calls = 0;
    auto until = Wait::Until([&] {
        ++calls;
        return true;
    });
    auto whileTask = Wait::While([&] {
        ++calls;
        return false;
    });
    EXPECT_TRUE(until.IsSucceeded());
    EXPECT_TRUE(whileTask.IsSucceeded());
    EXPECT_EQ(calls, 2);
    // A wait that is already over must not leave a timer behind.
    EXPECT_EQ(core::Dispatcher::Instance().PendingTimers(), 0u);
}

// turnsAtMs is when the condition changes, seenAtMs the first poll at or after that. With a change
// at 250, the polls at 0, 100, 200 and 300 give 4 evaluations and 300 as the time seen.
struct TurnCase {
    const char* name;
    bool useWhile;
    int64_t turnsAtMs;
    size_t evaluations;
    int64_t seenAtMs;
};

class WaitTurn : public ::testing::TestWithParam<TurnCase> {};

TEST_P(WaitTurn, PollsEvery100MsOfFrameTime) {
    const auto& c = GetParam();
    auto& clock = FrameClock::Instance();
    std::vector<int64_t> evaluations;
    auto condition = [&] {
        evaluations.push_back(clock.NowMs());
        bool turned = clock.NowMs() >= c.turnsAtMs;
        // Negated for While(), so that both kinds of wait end at the same moment.
        return c.useWhile ? !turned : turned;
    };
    auto task = c.useWhile ? Wait::While(condition) : Wait::Until(condition);
    ASSERT_TRUE(MainLoop::RunUntilDone(task, 600));
    EXPECT_TRUE(task.IsSucceeded());
    ASSERT_EQ(evaluations.size(), c.evaluations);
    EXPECT_EQ(evaluations.front(), 0);
    for (size_t i = 1; i < evaluations.size(); ++i)
        EXPECT_GE(evaluations[i] - evaluations[i - 1], 100) << "evaluation " << i;
    // Seen within a frame of the poll that follows the turn.
    EXPECT_GE(evaluations.back(), c.seenAtMs);
    // A poll can only run on a frame, and a frame of 1/60 s lasts just under 17 ms.
    EXPECT_LT(evaluations.back(), c.seenAtMs + 17);
    EXPECT_EQ(clock.NowMs(), evaluations.back());
}

INSTANTIATE_TEST_SUITE_P(Cases, WaitTurn,
                         ::testing::Values(TurnCase{"UntilAt250", false, 250, 4, 300},
                                           TurnCase{"WhileAt250", true, 250, 4, 300},
                                           TurnCase{"UntilAt100", false, 100, 2, 100},
                                           TurnCase{"UntilAt1000", false, 1000, 11, 1000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Wait, AConditionThatFailsFailsTheWaitWithItsError) {
    int calls = 0;
    auto task = Wait::Until([&]() -> bool {
        // Call 1 happens inside Until() and returns false; call 2, at the first poll, throws.
        if (++calls == 2)
            throw std::runtime_error("condition broke");
        return false;
    });
    EXPECT_FALSE(task.IsDone());
    ASSERT_TRUE(MainLoop::RunUntilDone(task, 60));
    ASSERT_TRUE(task.IsFailed());
    EXPECT_EQ(calls, 2);
    try {
        // The stored exception is rethrown here with its type and text intact.
        task.Result();
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "condition broke");
    }
}

TEST(Wait, TheFrameLoopRunsFreelyWhileWaiting) {
    bool flag = false;
    auto task = Wait::Until([&] { return flag; });
    int frames = 0;
    core::Dispatcher::Instance().After(40, [&] { flag = true; });
    // The limit of 100 frames turns a wait that never ends into a failed test instead of a hang.
    while (!task.IsDone() && frames < 100) {
        MainLoop::RunFrame();
        ++frames;
    }
    // Set at 40 ms, seen at the 100 ms poll: six frames of 1/60 s.
    EXPECT_TRUE(task.IsSucceeded());
    EXPECT_EQ(frames, 6);
}

}  // namespace
