/*
 * Checks that subscribers may change an event's list while it is being raised: a removal counts at
 * once, an addition from the next raise.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/Event.h"

TEST(Event, CallsSubscribersInOrderAndAllowsReentrantChanges) {
    core::Event<int> ev;
    std::vector<std::string> calls;
    core::Event<int>::Token second = 0;
    ev.Subscribe([&](int v) {
        calls.push_back("a" + std::to_string(v));
        ev.Unsubscribe(second);  // removes a later one
        ev.Subscribe([&](int w) { calls.push_back("late" + std::to_string(w)); });  // next raise
    });
    second = ev.Subscribe([&](int v) { calls.push_back("b" + std::to_string(v)); });
    ev.Raise(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"a1"}));
    calls.clear();
    // The subscriber added by the first raise now runs, while the one added during this raise
    // waits. Unsubscribing the already removed token again must do no harm.
    ev.Raise(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"a2", "late2"}));
}

TEST(Event, UnsubscribeSelfDuringRaise) {
    core::Event<> ev;
    int n = 0;
    core::Event<>::Token t = 0;
    t = ev.Subscribe([&] {
        ++n;
        ev.Unsubscribe(t);
    });
    ev.Raise();
    ev.Raise();
    EXPECT_EQ(n, 1);
    EXPECT_EQ(ev.Count(), 0u);
}
