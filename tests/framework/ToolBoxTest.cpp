#include "framework/ToolBox.h"

#include <gtest/gtest.h>

#include "core/Log.h"
#include "core/TestResets.h"
#include "framework/IReceive.h"

namespace {

using core::LogCapture;
using core::LogLevel;
using framework::ToolBox;

struct Extras {
    virtual ~Extras() = default;
    int id = 0;
};
struct Intent : Extras {};  // the scene extras of the app have this short name

TEST(ToolBox, GetReturnsTheLatestObjectOfExactlyThatType) {
    LogCapture log;
    EXPECT_EQ(ToolBox::Get<Intent>(), nullptr);
    EXPECT_EQ(log.Count(LogLevel::Info, "ToolBox : not found Intent"), 1);

    auto first = std::make_shared<Intent>();
    ToolBox::Add(first);
    EXPECT_EQ(ToolBox::Get<Intent>(), first);
    auto second = std::make_shared<Intent>();
    ToolBox::Add(second);
    EXPECT_EQ(ToolBox::Get<Intent>(), second);
    EXPECT_TRUE(ToolBox::Contains(typeid(Intent)));
    // Found entries log nothing.
    EXPECT_EQ(log.Lines().size(), 1u);
}

struct Base {
    virtual ~Base() = default;
};
struct Other {
    virtual ~Other() = default;
    int padding[4] = {};
};
// A subtype whose Base part does not start at the object's address.
struct Derived : Other, Base {
    int value = 17;
};

TEST(ToolBox, StoresUnderTheRunTimeType) {
    LogCapture log;
    auto d = std::make_shared<Derived>();
    std::shared_ptr<Base> asBase = d;
    ToolBox::Add(asBase);
    auto found = ToolBox::Get<Derived>();
    ASSERT_EQ(found, d);
    EXPECT_EQ(found->value, 17);
    EXPECT_EQ(ToolBox::Get<Base>(), nullptr);
    EXPECT_FALSE(ToolBox::Contains(typeid(Base)));
    EXPECT_TRUE(ToolBox::Contains(typeid(Derived)));
    EXPECT_TRUE(log.Contains(LogLevel::Info, "ToolBox : not found Base"));
}

struct Plain {
    int v = 3;
};

TEST(ToolBox, AddingNothingLogsAnErrorAndKeepsTheEntry) {
    ToolBox::Add(std::make_shared<Plain>());
    auto kept = ToolBox::Get<Plain>();
    LogCapture log;
    ToolBox::Add(std::shared_ptr<Plain>());
    EXPECT_EQ(log.Texts(LogLevel::Error).size(), 1u);
    EXPECT_EQ(ToolBox::Get<Plain>(), kept);
}

TEST(ToolBox, SignalsIsOneBus) {
    EXPECT_EQ(&ToolBox::Signals(), &ToolBox::Signals());
}

struct Ping {};
struct PingReceiver : framework::Receives<Ping> {
    void HandleSignal(const Ping&) override { ++pings; }
    int pings = 0;
};

// What the test binaries run before every test: nothing registered by one test is found
// by the next, and no receiver of a finished test is called.
TEST(ToolBox, TheTestResetForgetsEntriesAndReceivers) {
    auto kept = std::make_shared<Intent>();
    std::weak_ptr<Intent> watch = kept;
    ToolBox::Add(std::move(kept));
    PingReceiver receiver;
    ToolBox::Signals().Add(&receiver);
    core::TestResets::RunAll();
    EXPECT_FALSE(ToolBox::Contains(typeid(Intent)));
    EXPECT_TRUE(watch.expired()) << "the locator still holds the object";
    ToolBox::Signals().Send(Ping{});
    EXPECT_EQ(receiver.pings, 0);
}

}  // namespace
