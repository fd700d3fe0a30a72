// Performance files: every bad event is named before anything plays, and a valid file
// plays its events at their times with held effects released by the ids their starts
// returned.

#include "engine/Performance.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "EngineFixture.h"

using engine::Performance;
using engine::PerformanceError;
using nlohmann::json;
using namespace enginetest;

TEST(PerformanceFile, BadEventsAreNamed) {
    struct Case {
        const char* doc;
        const char* message;
    };
    const Case cases[] = {
        {R"({"seconds": 4, "events": [{"at": 1, "lop": 3}]})",
         "events[0] (at 1 s): unknown action \"lop\""},
        {R"({"seconds": 4, "events": [{"at": 0, "loop": 0}, {"at": 2, "loop": 48}]})",
         "events[1] (at 2 s): \"loop\" must be an integer within 0..47, got 48"},
        {R"({"seconds": 4, "events": [{"at": 1, "oneshot": -1}]})",
         "events[0] (at 1 s): \"oneshot\" must be an integer within 0..47, got -1"},
        {R"({"seconds": 4, "events": [{"at": 1, "delay": {"time": 100, "feedback": 2, "mix": 0.5}, "hold": 1}]})",
         "events[0] (at 1 s): \"delay.feedback\" must be a number within 0..1, got 2"},
        {R"({"seconds": 4, "events": [{"at": 1, "tremolo": {"frequency": 4}}]})",
         "events[0] (at 1 s): an effect needs \"hold\" (seconds)"},
        {R"({"seconds": 4, "events": [{"at": 1, "loop": 1, "oneshot": 2}]})",
         "events[0] (at 1 s): two actions (\"loop\" and \"oneshot\")"},
        {R"({"seconds": 4, "events": [{"at": 9, "loop": 1}]})",
         "events[0] (at 9 s): starts after the performance ends (\"at\" must be within 0..4 s)"},
        {R"({"seconds": 4, "events": [{"at": 1, "xy": [0.5, 2], "hold": 1}]})",
         "events[0] (at 1 s): \"xy.y\" must be a number within 0..1, got 2"},
        {R"({"seconds": 4, "events": [{"at": 1, "channelFilter": [8, 0.5]}]})",
         "events[0] (at 1 s): \"channelFilter.channel\" must be an integer within 0..7, got 8"},
        {R"({"seconds": 4, "events": [{"loop": 1}]})",
         "events[0] (at 0 s): \"at\" must be a number of seconds >= 0"},
        {R"({"events": []})", "\"seconds\" must be a positive number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.doc);
        try {
            Performance::Parse(json::parse(c.doc));
            ADD_FAILURE() << "accepted";
        } catch (const PerformanceError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST(PerformanceFile, ShippedDemoIsValidAndUsesEveryEffect) {
    Performance p =
        Performance::Load(std::string(LOOPGRID_SOURCE_DIR) + "/data/performances/demo.json");
    EXPECT_DOUBLE_EQ(p.seconds, 32.0);
    std::set<engine::PerformanceEvent::Action> seen;
    std::set<int> loopChannels;
    for (auto& e : p.events) {
        seen.insert(e.action);
        if (e.action == engine::PerformanceEvent::Action::Loop)
            loopChannels.insert(e.id / 6);
    }
    using A = engine::PerformanceEvent::Action;
    for (A a : {A::Loop, A::Oneshot, A::Delay, A::Flanger, A::Stutter, A::Tremolo, A::Distortion,
                A::Filter, A::Pitch, A::XY})
        EXPECT_TRUE(seen.count(a)) << static_cast<int>(a);
    EXPECT_GE(loopChannels.size(), 4u);
}

TEST_F(EngineTest, PlayerFiresEventsAtTheirTimesAndReleasesHolds) {
    LoadAllAndWaitReady();
    Performance p = Performance::Parse(json::parse(R"({"seconds": 2, "events": [
        {"at": 0.0, "loop": 0},
        {"at": 0.5, "delay": {"time": 250, "feedback": 0.3, "mix": 0.4}, "hold": 0.5},
        {"at": 0.7, "delay": {"time": 125, "feedback": 0.3, "mix": 0.4}, "hold": 0.5},
        {"at": 0.2, "xy": [0.5, 1], "hold": 0.3}
    ]})"));
    engine::PerformancePlayer player(p, h.Engine());
    bool delayOnAt1_1 = false, delayOffAt1_3 = false, xyOnAt0_3 = false, xyOffAt0_6 = false;
    for (int f = 0; f <= 120; ++f) {
        const double t = f / 60.0;
        player.Advance(t);
        bool bypass = false;
        h.Engine().FxUnit(engine::FxType::Delay).GetBypass(&bypass);
        if (f == 66)
            delayOnAt1_1 = !bypass;  // first hold ended at 1.0 s: a stale id
        if (f == 78)
            delayOffAt1_3 = bypass;  // second hold ended at 1.2 s
        h.Engine().FxUnit(engine::FxType::XYFilter).GetBypass(&bypass);
        if (f == 18)
            xyOnAt0_3 = !bypass;
        if (f == 36)
            xyOffAt0_6 = bypass;
        h.Frame();
    }
    EXPECT_TRUE(delayOnAt1_1);
    EXPECT_TRUE(delayOffAt1_3);
    EXPECT_TRUE(xyOnAt0_3);
    EXPECT_TRUE(xyOffAt0_6);
    EXPECT_EQ(h.Engine().GetLoopStateOf(0), engine::LoopState::PLAYING);
    EXPECT_TRUE(player.Finished(2.0));
}
