/*
 * Checks the signal bus: who hears a signal, in what order, and what happens when handlers add or
 * remove receivers, throw, send again or dispose the bus in the middle of a dispatch. Recorder
 * writes each delivery to a shared trace as name, signal letter and payload, so one vector
 * comparison proves both recipients and order. Its onA hook lets a test run code from inside a
 * running Send. The bus is given plain pointers to receivers on the stack, so a receiver has to
 * outlive the last Send that can reach it.
 */
#include "framework/ToolSignals.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/IReceive.h"

// Two signal types whose 64-bit type keys agree in their low 32 bits with the standard
// library this project builds with (the type name hash of libstdc++).
namespace sigkeys {
// The two numbers were picked for their hash codes; changing either one makes the low-32-bit test
// skip itself.
template <int N>
struct Probe {};
using Left = Probe<50064>;
using Right = Probe<70871>;
}  // namespace sigkeys

namespace {

using framework::IReceive;
using framework::Receives;
using framework::ToolSignals;

struct SignalA {
    int value = 0;
};
struct SignalB {
    std::string text;
};
struct SignalRecordStoppedInternal {};

// Points to the running test's trace, and is null between tests; a Recorder may only be called
// while the fixture is set up.
std::vector<std::string>* g_trace = nullptr;

class Recorder : public Receives<SignalA, SignalB> {
  public:
    explicit Recorder(std::string name) : name(std::move(name)) {}
    void HandleSignal(const SignalA& s) override {
        // The entry is written before onA runs, so a handler that throws or sends again still
        // shows up at its proper place in the trace.
        g_trace->push_back(name + ":A" + std::to_string(s.value));
        if (onA)
            onA();
    }
    void HandleSignal(const SignalB& s) override { g_trace->push_back(name + ":B" + s.text); }
    std::string name;
    std::function<void()> onA;
};

class ToolSignalsTest : public ::testing::Test {
  protected:
    void SetUp() override { g_trace = &trace; }
    void TearDown() override { g_trace = nullptr; }
    ToolSignals bus;
    std::vector<std::string> trace;
};

TEST_F(ToolSignalsTest, SendWithoutReceiversDoesNothing) {
    bus.Send(SignalA{1});
    Recorder r("r");
    bus.Add(&r, typeid(SignalA));
    bus.Remove(&r, typeid(SignalA));
    bus.Send(SignalA{2});
    EXPECT_TRUE(trace.empty());
    // The emptied list stays in the map.
    EXPECT_EQ(bus.signals().count(ToolSignals::KeyOf<SignalA>()), 1u);
    // Remove() empties the list but keeps its key, whereas Dispose() clears the whole map.
    EXPECT_TRUE(bus.signals().at(ToolSignals::KeyOf<SignalA>()).empty());
}

// Registrations are not deduplicated, and one Remove() takes off one of them: signal 1 arrives
// twice, signal 2 once.
TEST_F(ToolSignalsTest, ATwiceRegisteredReceiverHearsTwiceUntilOneRemove) {
    Recorder r("r");
    bus.Add(&r, typeid(SignalA));
    bus.Add(&r, typeid(SignalA));
    bus.Send(SignalA{1});
    bus.Remove(&r, typeid(SignalA));
    bus.Send(SignalA{2});
    EXPECT_EQ(trace, (std::vector<std::string>{"r:A1", "r:A1", "r:A2"}));
}

// Add() and Remove() without a type cover the types listed in Receives, in the order they are
// declared there.
TEST_F(ToolSignalsTest, ObjectRegistersUnderEachDeclaredType) {
    Recorder r("r");
    bus.Add(&r);
    ASSERT_EQ(r.ReceivedSignalTypes().size(), 2u);
    EXPECT_EQ(r.ReceivedSignalTypes()[0], std::type_index(typeid(SignalA)));
    EXPECT_EQ(r.ReceivedSignalTypes()[1], std::type_index(typeid(SignalB)));
    bus.Send(SignalA{5});
    bus.Send(SignalB{"x"});
    bus.Remove(&r);
    bus.Send(SignalA{6});
    bus.Send(SignalB{"y"});
    EXPECT_EQ(trace, (std::vector<std::string>{"r:A5", "r:Bx"}));
}

TEST_F(ToolSignalsTest, ReceiversRunInRegistrationOrderAndNewcomersWaitForTheNextSend) {
    Recorder r1("r1"), r2("r2"), r3("r3"), late("late");
    bus.Add(&r1);
    bus.Add(&r2);
    bus.Add(&r3);
    bool added = false;
    r1.onA = [&] {
        // Without this guard the second send would register late again, and the third would reach
        // it twice.
        if (!added) {
            added = true;
            bus.Add(&late, typeid(SignalA));
        }
    };
    bus.Send(SignalA{1});
    EXPECT_EQ(trace, (std::vector<std::string>{"r1:A1", "r2:A1", "r3:A1"}));
    trace.clear();
    bus.Send(SignalA{2});
    EXPECT_EQ(trace, (std::vector<std::string>{"r1:A2", "r2:A2", "r3:A2", "late:A2"}));
}

TEST_F(ToolSignalsTest, AFailingHandlerStopsTheDispatchAndReachesTheSender) {
    Recorder r1("r1"), r2("r2"), r3("r3");
    bus.Add(&r1, typeid(SignalA));
    bus.Add(&r2, typeid(SignalA));
    bus.Add(&r3, typeid(SignalA));
    r2.onA = [] { throw std::runtime_error("handler failed"); };
    EXPECT_THROW(bus.Send(SignalA{1}), std::runtime_error);
    // r2 had recorded the signal before it threw; r3 comes after it and is never reached.
    EXPECT_EQ(trace, (std::vector<std::string>{"r1:A1", "r2:A1"}));
    // Registrations are unchanged.
    r2.onA = nullptr;
    trace.clear();
    // This also shows that the exception left no dispatch state behind that would hinder the next
    // Send.
    bus.Send(SignalA{2});
    EXPECT_EQ(trace.size(), 3u);
}

TEST_F(ToolSignalsTest, ReceiverOfAnotherTypeRegisteredByHandIsRefused) {
    class OnlyB : public Receives<SignalB> {
        void HandleSignal(const SignalB&) override {}
    } onlyB;
    // Add() accepts the mismatched type without complaint; the error only appears when a Send
    // tries to deliver to this receiver.
    bus.Add(&onlyB, typeid(SignalA));
    EXPECT_THROW(bus.Send(SignalA{1}), std::logic_error);
}

TEST_F(ToolSignalsTest, RemovingOtherTypesDuringADispatchIsAllowed) {
    Recorder r1("r1"), r2("r2");
    bus.Add(&r1);
    bus.Add(&r2);
    // r2 loses SignalB while SignalA is being delivered, so it still hears A1 but misses the later
    // b.
    r1.onA = [&] { bus.Remove(&r2, typeid(SignalB)); };
    bus.Send(SignalA{1});
    bus.Send(SignalB{"b"});
    EXPECT_EQ(trace, (std::vector<std::string>{"r1:A1", "r2:A1", "r1:Bb"}));
}

TEST_F(ToolSignalsTest, SignalWithoutFieldsArrives) {
    struct Button : Receives<SignalRecordStoppedInternal> {
        int stops = 0;
        void HandleSignal(const SignalRecordStoppedInternal&) override { ++stops; }
    } button;
    bus.Add(&button);
    bus.Send(SignalRecordStoppedInternal{});
    EXPECT_EQ(button.stops, 1);
}

TEST_F(ToolSignalsTest, TypesWhoseKeysShareTheirLow32BitsKeepTheirOwnReceivers) {
    const uint64_t left = typeid(sigkeys::Left).hash_code();
    const uint64_t right = typeid(sigkeys::Right).hash_code();
    ASSERT_NE(left, right);
    // The collision depends on the standard library's hash, so elsewhere the test has nothing to
    // prove and is skipped.
    if (static_cast<uint32_t>(left) != static_cast<uint32_t>(right))
        GTEST_SKIP() << "this standard library hashes the probe types apart in 32 bits too";
    struct Both : Receives<sigkeys::Left, sigkeys::Right> {
        std::vector<std::string> heard;
        void HandleSignal(const sigkeys::Left&) override { heard.push_back("left"); }
        void HandleSignal(const sigkeys::Right&) override { heard.push_back("right"); }
    };
    struct OnlyRight : Receives<sigkeys::Right> {
        int heard = 0;
        void HandleSignal(const sigkeys::Right&) override { ++heard; }
    };
    Both both;
    OnlyRight onlyRight;
    bus.Add(&both);
    bus.Add(&onlyRight);
    // Two entries mean that the full 64-bit keys are kept apart; keys cut to 32 bits would merge
    // both lists into one.
    EXPECT_EQ(bus.signals().size(), 2u);
    // In a merged list, OnlyRight would be offered a Left signal, which the bus answers with a
    // logic_error.
    EXPECT_NO_THROW(bus.Send(sigkeys::Left{}));
    bus.Send(sigkeys::Right{});
    EXPECT_EQ(both.heard, (std::vector<std::string>{"left", "right"}));
    EXPECT_EQ(onlyRight.heard, 1);
}

// A handler may take receivers off the bus while a signal is being sent (a screen that
// closes itself on the signal): the receivers still on the bus are each called once, in
// order, and the ones taken off are not called any more.
TEST_F(ToolSignalsTest, RemovalsDuringADispatchSkipNobodyStillRegistered) {
    struct Case {
        const char* name;
        // Which receiver r2's handler removes (0-based index of r1..r4), all for SignalA.
        std::vector<int> removes;
        std::vector<std::string> first;
        std::vector<std::string> second;
    };
    // Each row gives the expected trace of the send in which r2 removes receivers, then of the
    // next one. For "a later one", r2 takes off r3 before its turn, so the first send goes r1, r2,
    // r4. Removing an earlier receiver changes nothing in the first send, since r1 has already
    // been called, but r3 must not be skipped because the list became shorter.
    const Case cases[] = {
        {"itself", {1}, {"r1:A1", "r2:A1", "r3:A1", "r4:A1"}, {"r1:A2", "r3:A2", "r4:A2"}},
        {"an earlier one", {0}, {"r1:A1", "r2:A1", "r3:A1", "r4:A1"}, {"r2:A2", "r3:A2", "r4:A2"}},
        {"a later one", {2}, {"r1:A1", "r2:A1", "r4:A1"}, {"r1:A2", "r2:A2", "r4:A2"}},
        {"itself and the others", {0, 1, 2, 3}, {"r1:A1", "r2:A1"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh bus for each case keeps registrations of the previous case, whose recorders are
        // gone, out of this one.
        ToolSignals local;
        Recorder r[4] = {Recorder("r1"), Recorder("r2"), Recorder("r3"), Recorder("r4")};
        for (auto& rec : r)
            local.Add(&rec);
        bool done = false;
        r[1].onA = [&] {
            // The removal happens once, so the second send shows its lasting effect only.
            if (done)
                return;
            done = true;
            for (int i : c.removes)
                local.Remove(&r[i]);
        };
        trace.clear();
        local.Send(SignalA{1});
        EXPECT_EQ(trace, c.first);
        trace.clear();
        local.Send(SignalA{2});
        EXPECT_EQ(trace, c.second);
        // The lists hold only the receivers still registered.
        trace.clear();
        local.Send(SignalB{"b"});
        // Remove() without a type also took the receivers off SignalB, so both lists have to be
        // equally long: 3 in the first three cases, 0 in the last.
        EXPECT_EQ(trace.size(), c.second.size());
    }
}

TEST_F(ToolSignalsTest, AHandlerThatDisposesTheBusEndsTheDispatch) {
    Recorder r1("r1"), r2("r2"), r3("r3"), late("late");
    bus.Add(&r1);
    bus.Add(&r2);
    bus.Add(&r3);
    bool done = false;
    r2.onA = [&] {
        if (done)
            return;
        done = true;
        // r3 is still waiting for its turn here; after Dispose() the running loop must not call it
        // or touch the cleared lists.
        bus.Dispose();
    };
    bus.Send(SignalA{1});
    EXPECT_EQ(trace, (std::vector<std::string>{"r1:A1", "r2:A1"}));
    EXPECT_TRUE(bus.signals().empty());
    // Receivers registered again after the dispatch are heard as usual.
    bus.Add(&late);
    // r1 is registered for SignalA alone this time, so only late hears the final SignalB.
    bus.Add(&r1, typeid(SignalA));
    trace.clear();
    bus.Send(SignalA{2});
    bus.Send(SignalB{"b"});
    EXPECT_EQ(trace, (std::vector<std::string>{"late:A2", "r1:A2", "late:Bb"}));
}

TEST_F(ToolSignalsTest, ASendFromInsideAHandlerStillSeesRemovalsOfTheOuterOne) {
    Recorder r1("r1"), r2("r2"), r3("r3");
    bus.Add(&r1, typeid(SignalA));
    bus.Add(&r2, typeid(SignalA));
    bus.Add(&r3, typeid(SignalA));
    int depth = 0;
    r1.onA = [&] {
        // The nested send calls r1 again; the counter stops that second call from removing and
        // sending once more, which would recurse without end.
        if (depth++ > 0)
            return;
        bus.Remove(&r2, typeid(SignalA));
        bus.Send(SignalA{7});  // nested: r1, r3
    };
    bus.Send(SignalA{1});
    // The outer send reaches r1, which removes r2 and sends 7 to r1 and r3. Back in the outer
    // loop, r2 is skipped and r3 still gets its 1. Had the end of the nested send shifted the list
    // under the outer loop, r3 could have been missed.
    EXPECT_EQ(trace, (std::vector<std::string>{"r1:A1", "r1:A7", "r3:A7", "r3:A1"}));
    // Once the outermost send has returned, no empty slot of r2 may be left in the list.
    EXPECT_EQ(bus.signals().at(ToolSignals::KeyOf<SignalA>()).size(), 2u);
}

TEST_F(ToolSignalsTest, DisposeForgetsEveryone) {
    Recorder r("r");
    bus.Add(&r);
    bus.Dispose();
    bus.Send(SignalA{1});
    bus.Send(SignalB{"b"});
    EXPECT_TRUE(trace.empty());
    EXPECT_TRUE(bus.signals().empty());
}

}  // namespace
