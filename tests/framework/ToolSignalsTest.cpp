#include "framework/ToolSignals.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/IReceive.h"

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

std::vector<std::string>* g_trace = nullptr;

class Recorder : public Receives<SignalA, SignalB> {
  public:
    explicit Recorder(std::string name) : name(std::move(name)) {}
    void HandleSignal(const SignalA& s) override {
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
    EXPECT_TRUE(bus.signals().at(ToolSignals::KeyOf<SignalA>()).empty());
}

TEST_F(ToolSignalsTest, ATwiceRegisteredReceiverHearsTwiceUntilOneRemove) {
    Recorder r("r");
    bus.Add(&r, typeid(SignalA));
    bus.Add(&r, typeid(SignalA));
    bus.Send(SignalA{1});
    bus.Remove(&r, typeid(SignalA));
    bus.Send(SignalA{2});
    EXPECT_EQ(trace, (std::vector<std::string>{"r:A1", "r:A1", "r:A2"}));
}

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
    EXPECT_EQ(trace, (std::vector<std::string>{"r1:A1", "r2:A1"}));
    // Registrations are unchanged.
    r2.onA = nullptr;
    trace.clear();
    bus.Send(SignalA{2});
    EXPECT_EQ(trace.size(), 3u);
}

TEST_F(ToolSignalsTest, ReceiverOfAnotherTypeRegisteredByHandIsRefused) {
    class OnlyB : public Receives<SignalB> {
        void HandleSignal(const SignalB&) override {}
    } onlyB;
    bus.Add(&onlyB, typeid(SignalA));
    EXPECT_THROW(bus.Send(SignalA{1}), std::logic_error);
}

TEST_F(ToolSignalsTest, RemovingOtherTypesDuringADispatchIsAllowed) {
    Recorder r1("r1"), r2("r2");
    bus.Add(&r1);
    bus.Add(&r2);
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
