// Performance files: every bad event is named before anything plays, and a valid file
// plays its events at their times with held effects released by the ids their starts
// returned.

#include "engine/Performance.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "EngineFixture.h"
#include "engine/OfflineRender.h"
#include "support/TempDir.h"

using engine::Performance;
using engine::PerformanceError;
using nlohmann::json;
using namespace enginetest;

// The performance `doc` is refused with exactly `message`.
static void ExpectRefused(const char* doc, const std::string& message) {
    // Every table below runs through the same few lines, so the document is the only thing that
    // tells one failing case from another in the log.
    SCOPED_TRACE(doc);
    try {
        // Only PerformanceError is caught here. A typo in a test document makes json::parse throw
        // its own exception type, which escapes and fails the test instead of passing for a
        // refusal.
        Performance::Parse(json::parse(doc));
        // Reached only when Parse returns normally. ADD_FAILURE is not fatal, so the remaining
        // cases of the table still run.
        ADD_FAILURE() << "accepted";
    } catch (const PerformanceError& e) {
        // The whole text is compared, so the event's index, its time, the field, the range and the
        // echoed value are all part of the contract; rewording a message means updating these
        // tables.
        EXPECT_EQ(std::string(e.what()), message);
    }
}

// The index in a message counts from 0 in file order: in the second case the loop at 0 s is good
// and the one at 2 s is reported as events[1].
TEST(PerformanceFile, BadEventsAreNamed) {
    struct Case {
        const char* doc;
        const char* message;
    };
    // Array arguments are reported under a name for each position: the 2 in "xy": [0.5, 2] is
    // "xy.y", and the 8 in "channelFilter": [8, 0.5] is "channelFilter.channel". An event without
    // "at" is still located, as being at 0 s, and then refused for the missing time.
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
        {R"({"seconds": 4, "quantize": "bars", "events": []})",
         "\"quantize\": unknown launch quantum \"bars\" (one of none, beat, half-bar, bar, "
         "2-bars, 4-bars)"},
        {R"({"seconds": 4, "quantize": 4, "events": []})",
         "\"quantize\" must be the name of a launch quantum"},
    };
    for (const auto& c : cases)
        ExpectRefused(c.doc, c.message);
}

// "quantize" is optional: without it the parsed quantum tests false, which a caller can tell apart
// from a named quantum.
TEST(PerformanceFile, QuantizeNamesALaunchQuantum) {
    EXPECT_FALSE(Performance::Parse(json::parse(R"({"seconds": 4, "events": []})")).quantum);
    EXPECT_EQ(
        Performance::Parse(json::parse(R"({"seconds": 4, "quantize": "2-bars", "events": []})"))
            .quantum,
        engine::LaunchQuantum::TwoBars);
}

// Numbers a performance file must refuse: each would have wrapped, overflowed a frame
// count or a cast, or been clamped by the mixer without a word.
TEST(PerformanceFileFaults, OutOfRangeNumbersNameTheFieldAndTheRange) {
    struct Case {
        const char* doc;
        const char* message;
    };
    // The range has to be checked on the number as written, before any narrowing: 4294967296 is
    // 2^32 and would become loop 0 in 32 bits, and 4294967297 would become channel 1, both valid.
    // A fraction such as 2.5 is refused, not rounded. The value after "got" is in JSON form, so
    // 1e12 appears as 1000000000000.0 and a string keeps its quotes.
    const Case cases[] = {
        {R"({"seconds": 1e300, "events": []})",
         "\"seconds\" must be a number within 0..3600, got 1e+300"},
        {R"({"seconds": 4, "events": [{"at": 1, "loop": 4294967296}]})",
         "events[0] (at 1 s): \"loop\" must be an integer within 0..47, got 4294967296"},
        {R"({"seconds": 4, "events": [{"at": 1, "oneshot": 2.5}]})",
         "events[0] (at 1 s): \"oneshot\" must be an integer within 0..47, got 2.5"},
        {R"({"seconds": 4, "events": [{"at": 1, "channelVolume": [4294967297, 0.5]}]})",
         "events[0] (at 1 s): \"channelVolume.channel\" must be an integer within 0..7, got "
         "4294967297"},
        {R"({"seconds": 4, "events": [{"at": 1, "stutter": {"time": 1e30}, "hold": 1}]})",
         "events[0] (at 1 s): \"stutter.time\" must be a number within 1..10000, got 1e+30"},
        {R"({"seconds": 4, "events": [{"at": 1, "delay": {"time": 9000, "feedback": 0.5, "mix": 0.5}, "hold": 1}]})",
         "events[0] (at 1 s): \"delay.time\" must be a number within 0..5000, got 9000"},
        {R"({"seconds": 4, "events": [{"at": 1, "tremolo": {"frequency": 0}, "hold": 1}]})",
         "events[0] (at 1 s): \"tremolo.frequency\" must be a number within 0.1..20, got 0"},
        {R"({"seconds": 4, "events": [{"at": 1, "flanger": {"mix": 50, "depth": 0.5, "rate": 100}, "hold": 1}]})",
         "events[0] (at 1 s): \"flanger.rate\" must be a number within 0..20, got 100"},
        {R"({"seconds": 4, "events": [{"at": 1, "distortion": {"gain": 5}, "hold": 1}]})",
         "events[0] (at 1 s): \"distortion.gain\" must be a number within 0..1, got 5"},
        {R"({"seconds": 4, "events": [{"at": 1, "pitch": {"pitch": 0}, "hold": 1}]})",
         "events[0] (at 1 s): \"pitch.pitch\" must be a number within 0.01..5, got 0"},
        {R"({"seconds": 4, "events": [{"at": 1, "xy": [0.5, 0.5], "hold": 1e12}]})",
         "events[0] (at 1 s): \"hold\" must be a number within 0..3600, got 1000000000000.0"},
        {R"({"seconds": 4, "events": [{"at": 1, "masterVolume": "loud"}]})",
         "events[0] (at 1 s): \"masterVolume\" must be a number within 0..1, got \"loud\""},
    };
    for (const auto& c : cases)
        ExpectRefused(c.doc, c.message);
}

// The metronome's fields beside "seconds": read when present, defaults when absent, and a
// bad value named with its range.
TEST(PerformanceFile, MetronomeFieldsAreReadOrRefusedByName) {
    const Performance none = Performance::Parse(json::parse(R"({"seconds": 4, "events": []})"));
    // Compared with a default-constructed TimingOptions, not with literal values, so the defaults
    // live in one place and can change without touching this test.
    EXPECT_EQ(none.timing, engine::TimingOptions{});
    const Performance all = Performance::Parse(json::parse(
        R"({"seconds": 4, "metronome": true, "metronomeVolume": 0.8, "metronomeRecorded": true,
            "countIn": true, "barLocked": true, "events": []})"));
    EXPECT_TRUE(all.timing.metronome);
    // The JSON number is a double and the option is compared as a float, so the check allows for
    // rounding.
    EXPECT_FLOAT_EQ(all.timing.metronomeVolume, 0.8f);
    EXPECT_TRUE(all.timing.metronomeRecorded);
    EXPECT_TRUE(all.timing.countIn);
    // The key in the file is "barLocked", while the field it fills is barLockedRecording.
    EXPECT_TRUE(all.timing.barLockedRecording);
    struct Case {
        const char* doc;
        const char* message;
    };
    // Flags are not coerced: 1 and "yes" are refused. A key that is present with null is an error
    // too, not the same as an absent key, which would take the default.
    const Case cases[] = {
        {R"({"seconds": 4, "metronomeVolume": 1.5, "events": []})",
         "\"metronomeVolume\" must be a number within 0..1, got 1.5"},
        {R"({"seconds": 4, "metronomeVolume": -0.1, "events": []})",
         "\"metronomeVolume\" must be a number within 0..1, got -0.1"},
        {R"({"seconds": 4, "metronome": 1, "events": []})", "\"metronome\" must be true or false"},
        {R"({"seconds": 4, "countIn": "yes", "events": []})", "\"countIn\" must be true or false"},
        {R"({"seconds": 4, "barLocked": null, "events": []})",
         "\"barLocked\" must be true or false"},
    };
    for (const auto& c : cases)
        ExpectRefused(c.doc, c.message);
}

// These cases go through Load and real files, because the path in front of each message, and the
// line and column of a syntax error, belong to reading a file.
TEST(PerformanceFileFaults, HostileFilesNameTheFileAndTheCause) {
    testsupport::TempDir dir;
    struct Case {
        std::string text;
        std::string message;  // after the file's path
    };
    std::string manyEvents = R"({"seconds": 4, "events": [)";
    // The bound is inclusive, so this writes 100001 events, one more than the limit. Each event is
    // valid by itself, which leaves the count as the only reason to refuse.
    for (int i = 0; i <= 100000; ++i)
        manyEvents += std::string(i ? "," : "") + R"({"at": 0, "stopAll": true})";
    manyEvents += "]}";
    // Nesting is stopped at the 65th bracket, the first beyond 64 levels, however many follow.
    // 1e999 is well-formed JSON but too large for a double. The byte C0 cannot occur in valid
    // UTF-8; it is the 38th byte of its line and is shown escaped. A name of 5000 bytes is cut to
    // 40 and its length given, so a message stays short whatever the file holds.
    const Case cases[] = {
        {std::string(200000, '['), ": line 1, column 65: nested deeper than 64 levels"},
        {R"({"seconds": 1e999, "events": []})", ": a number out of range: \"1e999\""},
        {"{\"seconds\": 4, \"events\": [{\"at\": 1, \"\xC0\xAF\": 1}]}",
         ": line 1, column 38: not valid JSON: syntax error while parsing object key - invalid "
         "string: ill-formed UTF-8 byte after \" \\\"events\\\": [{\\\"at\\\": 1, \\\"\\xC0\""},
        {R"({"seconds": 4, "events": [{"at": 1, ")" + std::string(5000, 'q') + R"(": 1}]})",
         ": events[0] (at 1 s): unknown action \"" + std::string(40, 'q') + "...\" (5000 bytes)"},
        {manyEvents, ": \"events\" holds 100001 events, at most 100000"},
    };
    int n = 0;
    for (const auto& c : cases) {
        const auto path = (dir.Path() / ("p" + std::to_string(n++) + ".json")).string();
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // Load opens it. Binary mode keeps the bytes exactly as given.
        std::ofstream(path, std::ios::binary) << c.text;
        // The expected message labels the case, since the text itself can be hundreds of thousands
        // of characters long.
        SCOPED_TRACE(c.message);
        try {
            Performance::Load(path);
            ADD_FAILURE() << "accepted";
        } catch (const PerformanceError& e) {
            EXPECT_EQ(std::string(e.what()), path + c.message);
        }
    }
}

// A preset's manifest is read before anything renders: numbers that would wrap or make no
// tempo are refused with the file and the field.
TEST(PresetManifestFaults, RenderRefusesAManifestOutOfRange) {
    testsupport::TempDir dir;
    const auto performance = (dir.Path() / "p.json").string();
    // The performance is valid, so a refusal below can only come from the manifest.
    std::ofstream(performance) << R"({"seconds": 1, "events": [{"at": 0, "stopAll": true}]})";
    // Builds a manifest of 48 samples with ids 0 to 47. The tempo and the first id are passed as
    // text and spliced in unchanged, which allows numbers that no int or double holds. A firstId
    // of "1" gives samples 0 and 1 the same id, and the repeat is reported at samples[1].
    auto manifest = [](const std::string& bpm, const std::string& firstId) {
        std::string samples;
        for (int i = 0; i < 48; ++i)
            samples += std::string(i ? "," : "") + R"({"id": )" +
                       (i == 0 ? firstId : std::to_string(i)) + R"(, "key": "k/)" +
                       std::to_string(i) + R"(", "type": "LOOP"})";
        return R"({"bpm": )" + bpm + R"(, "samples": [)" + samples + "]}";
    };
    struct Case {
        std::string text;
        std::string message;
    } cases[] = {
        {manifest("4294967416", "0"), "\"bpm\" must be an integer within 40..240, got 4294967416"},
        {manifest("0", "0"), "\"bpm\" must be an integer within 40..240, got 0"},
        {manifest("120", "4294967296"), "\"id\" must be an integer within 0..47, got 4294967296"},
        {manifest("120", "1"), "samples[1]: repeated id 1"},
        {manifest("1e999", "0"), "a number out of range: \"1e999\""},
        {std::string(1000, '['), "nested deeper than 64 levels"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        std::filesystem::create_directories(dir.Path() / "presets" / "kit");
        // Opening the stream truncates the manifest of the previous case, and the temporary closes
        // it before the render reads it.
        std::ofstream(dir.Path() / "presets" / "kit" / "manifest.json") << c.text;
        engine::RenderOptions o;
        o.presetLabel = "kit";
        o.performancePath = performance;
        o.outPath = (dir.Path() / "out.mp3").string();
        o.contentDir = dir.Path().string();
        std::ostringstream out, err;
        // Run reports a refusal by its return value, 2, and by text on err; it does not throw for
        // these manifests.
        EXPECT_EQ(engine::OfflineRender::Run(o, out, err), 2);
        EXPECT_NE(err.str().find("manifest.json"), std::string::npos) << err.str();
        EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
        // A refused render must not leave an output file behind, not even an empty one.
        EXPECT_FALSE(std::filesystem::exists(o.outPath));
    }
}

TEST(PerformanceFile, ShippedDemoIsValidAndUsesEveryEffect) {
    // The source directory is compiled in, so the test finds the demo whatever directory it is run
    // from.
    Performance p =
        Performance::Load(std::string(LOOPGRID_SOURCE_DIR) + "/data/performances/demo.json");
    EXPECT_DOUBLE_EQ(p.seconds, 32.0);
    std::set<engine::PerformanceEvent::Action> seen;
    std::set<int> loopChannels;
    for (auto& e : p.events) {
        seen.insert(e.action);
        // Six consecutive ids make one channel, so ids 0..47 give channels 0..7; id 13, for
        // example, is in channel 13 / 6 = 2.
        if (e.action == engine::PerformanceEvent::Action::Loop)
            loopChannels.insert(e.id / 6);
    }
    using A = engine::PerformanceEvent::Action;
    for (A a : {A::Loop, A::Oneshot, A::Delay, A::Flanger, A::Stutter, A::Tremolo, A::Distortion,
                A::Filter, A::Pitch, A::XY})
        EXPECT_TRUE(seen.count(a)) << static_cast<int>(a);
    // The demo must spread its loops over at least four channels, counted once each however many
    // loops they start.
    EXPECT_GE(loopChannels.size(), 4u);
}

TEST_F(EngineTest, PlayerFiresEventsAtTheirTimesAndReleasesHolds) {
    LoadAllAndWaitReady();
    // The xy event is listed last but is due at 0.2 s, before both delays, so events must fire by
    // time and not by their place in the file. The two delay holds overlap: the first runs from
    // 0.5 to 1.0 s, the second from 0.7 to 1.2 s.
    Performance p = Performance::Parse(json::parse(R"({"seconds": 2, "events": [
        {"at": 0.0, "loop": 0},
        {"at": 0.5, "delay": {"time": 250, "feedback": 0.3, "mix": 0.4}, "hold": 0.5},
        {"at": 0.7, "delay": {"time": 125, "feedback": 0.3, "mix": 0.4}, "hold": 0.5},
        {"at": 0.2, "xy": [0.5, 1], "hold": 0.3}
    ]})"));
    engine::PerformancePlayer player(p, h.Engine());
    bool delayOnAt1_1 = false, delayOffAt1_3 = false, xyOnAt0_3 = false, xyOffAt0_6 = false;
    // One pass is 1/60 s, and the inclusive bound makes the last one land on 2.0 s, the
    // performance's end.
    for (int f = 0; f <= 120; ++f) {
        const double t = f / 60.0;
        // Advance comes before the bypass reads, so each sample sees the events due at t already
        // applied.
        player.Advance(t);
        bool bypass = false;
        h.Engine().FxUnit(engine::FxType::Delay).GetBypass(&bypass);
        // Frame 66 is 1.1 s, between the two releases. Were the first release to switch the delay
        // off by its type instead of its id, the second hold would be cut short and the unit found
        // bypassed here.
        if (f == 66)
            delayOnAt1_1 = !bypass;  // first hold ended at 1.0 s: a stale id
        if (f == 78)
            delayOffAt1_3 = bypass;  // second hold ended at 1.2 s
        // The same variable now holds the XY filter's state, so the delay checks have to stay
        // above this line.
        h.Engine().FxUnit(engine::FxType::XYFilter).GetBypass(&bypass);
        // Frame 18 is 0.3 s, inside the hold from 0.2 to 0.5 s; frame 36 below is 0.6 s, after its
        // release.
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
    // No event stops the loop, so releasing the effects must leave it playing.
    EXPECT_EQ(h.Engine().GetLoopStateOf(0), engine::LoopState::PLAYING);
    EXPECT_TRUE(player.Finished(2.0));
}
