/*
 * Calls the static AnalyticsHelper operations and checks what comes out: lines in the event and
 * crash files, or entries in the local log. An event goes first to the primary back-end, which is
 * used only once FirebaseCheckerScript::isInitialized is true, and then to the secondary one,
 * which buffers before it writes. Tests therefore set the flag first when they need primary or
 * crash output, and flush or run main-loop frames when they need secondary output. Durations and
 * timed writes follow the virtual time of core::MainLoop. Other tests swap in back-ends that
 * throw, or block the output directory, to show that the caller sees no exception.
 */
#include "services/AnalyticsHelper.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "core/Async.h"
#include "core/Log.h"
#include "core/MainLoop.h"
#include "services/AnalyticsEvents.h"
#include "services/AnalyticsFixture.h"
#include "services/CrashReporter.h"

namespace {

using core::LogCapture;
using core::LogLevel;
using services::AnalyticsHelper;
using services::AnalyticsPlatform;
using services::FirebaseCheckerScript;
using ParamList = std::vector<std::pair<std::string, std::string>>;

class AnalyticsHelperTest : public testsupport::AnalyticsFixture {};

// One helper call and the line it must produce. The op text only labels failures, and
// std::function lets plain functions and lambdas that bind arguments share one table.
struct EventCase {
    const char* op;
    std::function<void()> send;
    std::string event;
    ParamList params;
};

// Covers events whose parameters are known in advance; those that carry elapsed seconds need a
// controlled clock and have their own test. The event names are spelled out because they do not
// follow from the method names: RECORD_START sends "record_started", and
// LAUNCHPAD_LOADING_PRESET_FINISHED sends "launchpad_preset_loaded_successfully". SCREEN_LAUNCHPAD
// appears twice, since its session parameter is sent only when a session is given.
std::vector<EventCase> AllEvents() {
    using A = AnalyticsHelper;
    return {
        {"SCREEN_INIT", A::SCREEN_INIT, "screen_init", {}},
        {"SCREEN_LOADING", A::SCREEN_LOADING, "screen_loading", {}},
        {"SCREEN_LAUNCHPAD", [] { A::SCREEN_LAUNCHPAD(); }, "screen_launchpad", {}},
        {"SCREEN_LAUNCHPAD(session)",
         [] { A::SCREEN_LAUNCHPAD(42); },
         "screen_launchpad",
         {{"session", "42"}}},
        {"SCREEN_PRESET_MANAGER", A::SCREEN_PRESET_MANAGER, "screen_preset_manager", {}},
        {"SCREEN_RECORDS_LIST", A::SCREEN_RECORDS_LIST, "screen_records_list", {}},
        {"BACK_PRESSED", A::BACK_PRESSED, "back_pressed", {}},
        {"RECORD_START", A::RECORD_START, "record_started", {}},
        {"RECORD_DIALOG_SHOWED", A::RECORD_DIALOG_SHOWED, "record_dialog_showed", {}},
        {"RECORD_X_BUTTON_PRESSED", A::RECORD_X_BUTTON_PRESSED, "record_x_btn_pressed", {}},
        {"RECORD_SAVE_BUTTON_PRESSED",
         A::RECORD_SAVE_BUTTON_PRESSED,
         "record_save_btn_pressed",
         {}},
        {"RECORD_SHARE_BUTTON_PRESSED",
         A::RECORD_SHARE_BUTTON_PRESSED,
         "record_share_btn_pressed",
         {}},
        {"LAUNCHPAD_FX_SHOWED", A::LAUNCHPAD_FX_SHOWED, "launchpad_fx_showed", {}},
        {"LAUNCHPAD_XY_OPENED", A::LAUNCHPAD_XY_OPENED, "launchpad_XY_opened", {}},
        {"LAUNCHPAD_VOLUMES_OPENED", A::LAUNCHPAD_VOLUMES_OPENED, "launchpad_volumes_opened", {}},
        {"LAUNCHPAD_FILTERS_OPENED", A::LAUNCHPAD_FILTERS_OPENED, "launchpad_filters_opened", {}},
        {"LAUNCHPAD_RECORDS_LIST_BTN_PRESSED",
         A::LAUNCHPAD_RECORDS_LIST_BTN_PRESSED,
         "launchpad_records_list_btn_pressed",
         {}},
        {"LAUNCHPAD_PRESET_MANAGER_BTN_PRESSED",
         [] { A::LAUNCHPAD_PRESET_MANAGER_BTN_PRESSED("house"); },
         "launchpad_preset_manager_btn_pressed",
         {{"preset", "house"}}},
        {"LAUNCHPAD_LOADING_PRESET_STARTED",
         [] { A::LAUNCHPAD_LOADING_PRESET_STARTED("trap"); },
         "launchpad_loading_preset_started",
         {{"preset", "trap"}}},
        {"LAUNCHPAD_LOADING_PRESET_FINISHED",
         [] { A::LAUNCHPAD_LOADING_PRESET_FINISHED("trap"); },
         "launchpad_preset_loaded_successfully",
         {{"preset", "trap"}}},
        {"PRESET_MANAGER_DOWNLOAD_PRESET_BTN_PRESSED",
         [] { A::PRESET_MANAGER_DOWNLOAD_PRESET_BTN_PRESSED("lofi"); },
         "preset_manager_download_btn_pressed",
         {{"preset", "lofi"}}},
        {"PRESET_MANAGER_DOWNLOAD_PRESET_STARTED",
         [] { A::PRESET_MANAGER_DOWNLOAD_PRESET_STARTED("lofi"); },
         "preset_manager_download_started",
         {{"preset", "lofi"}}},
        {"PRESET_MANAGER_SELECT_PRESET_BTN_PRESSED",
         [] { A::PRESET_MANAGER_SELECT_PRESET_BTN_PRESSED("trap"); },
         "preset_manager_preset_selected",
         {{"preset", "trap"}}},
        {"PRESET_MANAGER_X_BUTTON_PRESSED",
         [] { A::PRESET_MANAGER_X_BUTTON_PRESSED("house"); },
         "preset_manager_x_btn_pressed",
         {{"preset", "house"}}},
        {"ADS_AVAILABLE",
         [] { A::ADS_AVAILABLE("launchpad", "interstitial", "true"); },
         "video_ads_available",
         {{"placement", "launchpad"}, {"type", "interstitial"}, {"result", "true"}}},
        {"ADS_STARTED",
         [] { A::ADS_STARTED("p", "t", "r"); },
         "video_ads_started",
         {{"placement", "p"}, {"type", "t"}, {"result", "r"}}},
        {"ADS_WATCHED",
         [] { A::ADS_WATCHED("p", "t", "closed"); },
         "video_ads_watch",
         {{"placement", "p"}, {"type", "t"}, {"result", "closed"}}},
        {"RATE_US_SHOWED", A::RATE_US_SHOWED, "rateus_showed", {}},
        {"RATE_US_NEVER", A::RATE_US_NEVER, "rateus_never", {}},
        {"RATE_US_LATER", A::RATE_US_LATER, "rateus_later", {}},
        {"RATE_US_NOW", A::RATE_US_NOW, "rateus_rate_now", {}},
    };
}

TEST_F(AnalyticsHelperTest, EveryEventReachesBothBackEndsWithItsNameAndParameters) {
    FirebaseCheckerScript::isInitialized = true;
    auto cases = AllEvents();
    // All events are sent before either file is read, so line i of each file must belong to case
    // i. This checks that order is kept as well as content.
    for (const auto& c : cases)
        c.send();
    auto primary = Primary();
    auto secondary = Secondary();
    // The sizes are asserted rather than expected, because the loop below indexes both vectors by
    // case number.
    ASSERT_EQ(primary.size(), cases.size());
    ASSERT_EQ(secondary.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].op);
        EXPECT_EQ(primary[i]["event"], cases[i].event);
        EXPECT_EQ(Params(primary[i]), cases[i].params);
        EXPECT_EQ(secondary[i]["event"], cases[i].event);
        EXPECT_EQ(Params(secondary[i]), cases[i].params);
    }
}

// Each finishing event measures from its own start event. RECORD_SAVED counts from the save button
// and not from RECORD_START, so it reports 200 * 12.5 ms = 2.5 s and not 15 s.
TEST_F(AnalyticsHelperTest, DurationEventsSendSecondsSinceTheirStartEvent) {
    FirebaseCheckerScript::isInitialized = true;
    // A step of 12.5 ms is a whole number of nanoseconds, so sums of frames carry no rounding
    // error and the texts below can be compared exactly.
    core::MainLoop::ResetForTests(1.0 / 80.0);  // 12.5 ms frames: exact seconds
    AnalyticsHelper::RECORD_START();
    core::MainLoop::RunFrames(1000);  // 12.5 s of virtual time
    AnalyticsHelper::RECORD_STOP();
    AnalyticsHelper::RECORD_SAVE_BUTTON_PRESSED();
    core::MainLoop::RunFrames(200);
    AnalyticsHelper::RECORD_SAVED();
    AnalyticsHelper::PRESET_MANAGER_DOWNLOAD_PRESET_STARTED("lofi");
    core::MainLoop::RunFrames(4);
    AnalyticsHelper::PRESET_MANAGER_DOWNLOAD_PRESET_FINISHED("lofi");
    // Finishing a download does not clear its start time. The error event still counts from
    // DOWNLOAD_PRESET_STARTED, so it sees 4 + 4 frames, which is 0.1 s.
    core::MainLoop::RunFrames(4);
    AnalyticsHelper::PRESET_MANAGER_DOWNLOAD_PRESET_FINISHED_ERR("lofi");

    auto lines = Primary();
    // Seven calls give seven lines. The start events and the save button take indexes 0, 2 and 4,
    // which leaves the timed events at 1, 3, 5 and 6.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[1]["event"], "record_stopped");
    EXPECT_EQ(Params(lines[1]), (ParamList{{"seconds", "12.5"}}));
    EXPECT_EQ(lines[3]["event"], "record_saved");
    EXPECT_EQ(Params(lines[3]), (ParamList{{"seconds", "2.5"}}));
    EXPECT_EQ(lines[5]["event"], "preset_manager_download_finished");
    EXPECT_EQ(Params(lines[5]), (ParamList{{"preset", "lofi"}, {"seconds", "0.05"}}));
    EXPECT_EQ(lines[6]["event"], "preset_manager_download_finished_ERR");
    EXPECT_EQ(Params(lines[6]), (ParamList{{"preset", "lofi"}, {"seconds", "0.1"}}));
}

// One sixtieth of a second is not a whole number of nanoseconds. Rounded to 16666667 ns, 750 steps
// add up to 12.50000025 s, so the value is compared with a tolerance and not as the text "12.5".
TEST_F(AnalyticsHelperTest, SecondsAtTheDefaultFrameRateAreTheClocksPrecision) {
    AnalyticsHelper::RECORD_START();
    core::MainLoop::RunFrames(750);  // 12.5 s at 60 frames per second, ns-rounded steps
    AnalyticsHelper::RECORD_STOP();
    // The readiness flag is still false here, so the events are read from the secondary back-end;
    // the primary one has received nothing.
    auto lines = Secondary();
    ASSERT_EQ(lines.size(), 2u);
    double seconds = std::stod(lines[1]["params"]["seconds"].get<std::string>());
    EXPECT_NEAR(seconds, 12.5, 1e-6);
}

// Values keep up to 15 significant digits and lose trailing zeros: one third gives fifteen threes
// after the point, and 100 gives "100" with no point at all. No file or back-end is involved, so
// the fixture is not used.
TEST(AnalyticsHelperFormat, SecondsUseGeneralFormatWithAPoint) {
    struct Case {
        double value;
        const char* text;
    };
    for (const Case& c : {Case{2.5, "2.5"}, Case{12.5, "12.5"}, Case{0, "0"}, Case{100, "100"},
                          Case{1.0 / 3.0, "0.333333333333333"}, Case{61.25, "61.25"},
                          Case{123456.789, "123456.789"}}) {
        EXPECT_EQ(AnalyticsHelper::FormatSeconds(c.value), c.text) << c.value;
    }
}

TEST_F(AnalyticsHelperTest, BeforeReadinessOnlyTheSecondaryBackEndHearsAndCrashLogsAreDropped) {
    LogCapture log;
    AnalyticsHelper::SCREEN_INIT();
    AnalyticsHelper::LOG_CRASHLYTICS_EVENT("record_finish: 1");
    // Before readiness this leaves only the Info line counted below. The exception's own text is
    // not logged as an error either, which the last check of this test confirms.
    AnalyticsHelper::LOG_EXCEPTION(std::runtime_error("early"));
    EXPECT_TRUE(Primary().empty());
    auto secondary = Secondary();
    ASSERT_EQ(secondary.size(), 1u);
    EXPECT_EQ(secondary[0]["event"], "screen_init");
    EXPECT_TRUE(Crash().empty());
    // Two, because the crash log call and the exception call each report that they were dropped.
    // The screen event adds no such line.
    EXPECT_EQ(log.Count(LogLevel::Info, "crashlytics is not initialized yet"), 2);
    EXPECT_TRUE(log.Texts(LogLevel::Error).empty());
}

// Once the flag is set, LOG_EXCEPTION has two outputs: a "non_fatal" crash line with the type and
// message, and an Error entry in the local log. LOG_CRASHLYTICS_EVENT writes a "log" line with the
// message unchanged.
TEST_F(AnalyticsHelperTest, AfterReadinessCrashLogsAndExceptionsAreRecorded) {
    FirebaseCheckerScript::isInitialized = true;
    LogCapture log;
    AnalyticsHelper::LOG_CRASHLYTICS_EVENT("LoadSound err: 17");
    AnalyticsHelper::LOG_EXCEPTION(std::invalid_argument("bad pad"));
    auto crash = Crash();
    ASSERT_EQ(crash.size(), 2u);
    EXPECT_EQ(crash[0]["kind"], "log");
    EXPECT_EQ(crash[0]["message"], "LoadSound err: 17");
    EXPECT_EQ(crash[1]["kind"], "non_fatal");
    EXPECT_EQ(crash[1]["type"], "std::invalid_argument");
    EXPECT_EQ(crash[1]["message"], "bad pad");
    EXPECT_TRUE(log.Contains(LogLevel::Error, "exception: bad pad"));
}

// The override can stay private, because the platform calls it through the base class. The same
// holds for the two classes below.
class ThrowingPrimary : public services::PrimaryAnalyticsBackend {
    void LogEvent(const std::string&, const services::AnalyticsParameters&) override {
        throw std::runtime_error("primary down");
    }
};
class ThrowingSecondary : public services::SecondaryAnalyticsBackend {
    void ReportEvent(const std::string&, const services::AnalyticsParameters&) override {
        throw std::runtime_error("secondary down");
    }
};
class ThrowingCrash : public services::CrashReporter {
    void Log(const std::string&) override { throw std::runtime_error("crash down"); }
};

TEST_F(AnalyticsHelperTest, BackEndFailuresNeverReachTheCaller) {
    FirebaseCheckerScript::isInitialized = true;
    // The test keeps its own pointer to this back-end so that it can look at the buffer after the
    // failed event.
    auto secondary = std::make_shared<services::SecondaryAnalyticsBackend>();
    AnalyticsPlatform::SetBackends(std::make_shared<ThrowingPrimary>(), secondary,
                                   std::make_shared<ThrowingCrash>());
    LogCapture log;
    EXPECT_NO_THROW(AnalyticsHelper::SCREEN_LAUNCHPAD());
    EXPECT_NO_THROW(AnalyticsHelper::LOG_CRASHLYTICS_EVENT("x"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "exception: primary down"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "exception: crash down"));
    // A failure of the primary back-end skips the secondary one for that event.
    EXPECT_EQ(secondary->Buffered(), 0u);

    // A null argument brings back the default back-end, so the primary one writes to its file
    // again while the secondary one now throws.
    AnalyticsPlatform::SetBackends(nullptr, std::make_shared<ThrowingSecondary>(), nullptr);
    EXPECT_NO_THROW(AnalyticsHelper::BACK_PRESSED());
    EXPECT_TRUE(log.Contains(LogLevel::Error, "exception: secondary down"));
    // Only BACK_PRESSED is in the file. The earlier SCREEN_LAUNCHPAD went to the throwing
    // back-end, and the secondary failure comes too late to undo the primary write.
    ASSERT_EQ(Primary().size(), 1u);
}

// A plain file with the directory's name makes creating the directory fail whatever the user's
// permissions are. The helper has to turn that failure into a log entry.
TEST_F(AnalyticsHelperTest, UnwritableDataDirectoryIsLoggedNotThrown) {
    FirebaseCheckerScript::isInitialized = true;
    // A file where the analytics directory should be.
    std::ofstream(dir / "analytics") << "in the way";
    LogCapture log;
    EXPECT_NO_THROW(AnalyticsHelper::SCREEN_INIT());
    EXPECT_TRUE(log.ContainsSubstring("exception: cannot create " + (dir / "analytics").string()));
}

// TEST flushes first and sends its own event afterwards, so the two back-ends end up in different
// states: the primary file has both events, while the secondary file has only the first. The name
// is in parentheses at the call because gtest defines a TEST macro, and a function-like macro
// expands only when an opening parenthesis follows its name directly.
TEST_F(AnalyticsHelperTest, TestFlushesTheSecondaryBackEndThenSendsVersionAndId) {
    FirebaseCheckerScript::isInitialized = true;
    AnalyticsHelper::SCREEN_INIT();
    EXPECT_TRUE(Lines("analytics/secondary.jsonl").empty());
    (AnalyticsHelper::TEST)();
    // Read with Lines(), since Secondary() would flush again and bring the TEST event into the
    // file.
    auto flushed = Lines("analytics/secondary.jsonl");
    ASSERT_EQ(flushed.size(), 1u);
    EXPECT_EQ(flushed[0]["event"], "screen_init");
    auto primary = Primary();
    ASSERT_EQ(primary.size(), 2u);
    EXPECT_EQ(primary[1]["event"], "TEST");
    EXPECT_EQ(Params(primary[1]),
              (ParamList{{"version", LOOPGRID_VERSION}, {"id", "app.loopgrid"}}));
    // The one event still buffered is TEST itself, sent after the flush.
    EXPECT_EQ(AnalyticsPlatform::Secondary()->Buffered(), 1u);
}

// The event that brings the buffer to kBufferLimit triggers the write. Nothing here flushes or
// runs a frame, so neither can be the cause.
TEST_F(AnalyticsHelperTest, SecondaryBackEndWritesByItselfWhenItsBufferFills) {
    for (size_t i = 0; i < services::SecondaryAnalyticsBackend::kBufferLimit; ++i)
        AnalyticsHelper::BACK_PRESSED();
    EXPECT_EQ(Lines("analytics/secondary.jsonl").size(),
              services::SecondaryAnalyticsBackend::kBufferLimit);
}

// A crash reporter that fails in every way a back-end can: with a standard exception or
// with anything else.
class FailingCrash : public services::CrashReporter {
  public:
    explicit FailingCrash(bool standard) : _standard(standard) {}
    void Log(const std::string&) override { Fail(); }
    void RecordException(const std::string&, const std::string&) override { Fail(); }

  private:
    // The int is no std::exception, so only a catch-all handler stops it. A helper that caught
    // just std::exception would let it through.
    void Fail() const {
        if (_standard)
            throw std::runtime_error("crash reporter down");
        throw 42;
    }
    bool _standard;
};

TEST_F(AnalyticsHelperTest, CrashLogOperationsNeverLetAFailureReachTheCaller) {
    FirebaseCheckerScript::isInitialized = true;
    // The first round can log the failure's message; the second has no message to read, so the
    // helper falls back to "unknown".
    for (bool standard : {true, false}) {
        SCOPED_TRACE(standard ? "standard exception" : "other exception");
        AnalyticsPlatform::SetBackends(nullptr, nullptr, std::make_shared<FailingCrash>(standard));
        // Created inside the loop so that each round counts only its own entries.
        LogCapture log;
        EXPECT_NO_THROW(AnalyticsHelper::LOG_CRASHLYTICS_EVENT("record_finish: 1"));
        EXPECT_NO_THROW(AnalyticsHelper::LOG_EXCEPTION(std::runtime_error("bad pad")));
        EXPECT_NO_THROW(
            AnalyticsHelper::LOG_EXCEPTION(std::make_exception_ptr(std::logic_error("bad"))));
        EXPECT_NO_THROW(AnalyticsHelper::LOG_EXCEPTION(std::make_exception_ptr(7)));
        // An empty pointer holds nothing to rethrow, yet the call still reaches the crash reporter
        // and accounts for the fifth failure.
        EXPECT_NO_THROW(AnalyticsHelper::LOG_EXCEPTION(std::exception_ptr()));
        // Each of the five failures is logged locally, and the exceptions themselves still
        // are (the one that is no std::exception logs as "unknown" too).
        const std::string failure =
            standard ? "exception: crash reporter down" : "exception: unknown";
        // In the second round the five reporter failures and the thrown 7 share the text
        // "exception: unknown", which makes 5 + 1 = 6. In the first round the 7 has a different
        // text from the failures, so the count stays at 5.
        EXPECT_EQ(log.Count(LogLevel::Error, failure), standard ? 5 : 6);
        EXPECT_TRUE(log.Contains(LogLevel::Error, "exception: bad pad"));
        EXPECT_TRUE(log.Contains(LogLevel::Error, "exception: bad"));
    }
}

TEST_F(AnalyticsHelperTest, SecondaryEventsAreWrittenSoonWithoutWaitingForAFullBuffer) {
    // Brings back the default step of 60 frames per second, so that 30 * 60 frames really make 30
    // s whatever step was set before.
    core::MainLoop::ResetForTests();
    AnalyticsHelper::SCREEN_INIT();
    AnalyticsHelper::SCREEN_LOADING();
    // The events are only buffered at this point, so the lines found later must come from the
    // timed write.
    EXPECT_TRUE(Lines("analytics/secondary.jsonl").empty());
    core::MainLoop::RunFrames(30 * 60);  // 30 s of virtual time, nothing else sent
    auto lines = Lines("analytics/secondary.jsonl");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["event"], "screen_init");
    EXPECT_EQ(lines[1]["event"], "screen_loading");
    // Later events are written on the same schedule.
    AnalyticsHelper::BACK_PRESSED();
    core::MainLoop::RunFrames(30 * 60);
    // The file is appended to and not rewritten: two earlier lines and one new one.
    EXPECT_EQ(Lines("analytics/secondary.jsonl").size(), 3u);
    EXPECT_EQ(AnalyticsPlatform::Secondary()->Buffered(), 0u);
}

// With two events buffered and no frame run, neither a full buffer nor the timer can have written
// them, so the lines come from FlushAtExit() alone.
TEST_F(AnalyticsHelperTest, FlushAtExitWritesTheBufferedEvents) {
    AnalyticsHelper::SCREEN_INIT();
    AnalyticsHelper::SCREEN_LAUNCHPAD();
    EXPECT_TRUE(Lines("analytics/secondary.jsonl").empty());
    AnalyticsPlatform::FlushAtExit();
    auto lines = Lines("analytics/secondary.jsonl");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1]["event"], "screen_launchpad");
    // A flush that cannot write is logged, never thrown: the app is on its way out.
    AnalyticsHelper::BACK_PRESSED();
    // The first flush created the directory and a file in it, so it has to be removed with its
    // contents before a plain file can take its name.
    std::filesystem::remove_all(dir / "analytics");
    std::ofstream(dir / "analytics") << "in the way";
    LogCapture log;
    EXPECT_NO_THROW(AnalyticsPlatform::FlushAtExit());
    EXPECT_TRUE(log.ContainsSubstring("cannot create " + (dir / "analytics").string()));
}

// While writing fails, the buffer grows only up to a bound and then drops its oldest events. Each
// event carries its number as the result, so the survivors can be identified afterwards.
TEST_F(AnalyticsHelperTest, AnUnwritableFileKeepsOnlyTheNewestEventsAndIsLoggedOnce) {
    std::ofstream(dir / "analytics") << "in the way";
    LogCapture log;
    const int sent = 2500;
    for (int i = 0; i < sent; ++i)
        AnalyticsHelper::ADS_WATCHED("p", "interstitial", std::to_string(i));
    // Taken before the path is unblocked, because the later flush empties the buffer.
    const size_t kept = AnalyticsPlatform::Secondary()->Buffered();
    EXPECT_LE(kept, 1000u);
    EXPECT_GE(kept, services::SecondaryAnalyticsBackend::kBufferLimit);
    // Every event is either kept or counted as dropped. With 1000 kept, for example, 1500 must
    // have been dropped.
    EXPECT_EQ(AnalyticsPlatform::Secondary()->Dropped(), sent - kept);
    // One line about it, not one per event.
    size_t mentions = 0;
    // Entries are matched by the blocked path, so other log lines do not affect the count. Each
    // match adds one, as true converts to 1.
    for (const auto& line : log.Lines())
        mentions += line.text.find((dir / "analytics").string()) != std::string::npos;
    EXPECT_EQ(mentions, 1u);

    // Once the file can be written, the newest events arrive in order.
    std::filesystem::remove(dir / "analytics");
    // Secondary() flushes, and this time the directory can be created. With 1000 events kept, the
    // results run from "1500" to "2499".
    auto lines = Secondary();
    ASSERT_EQ(lines.size(), kept);
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i]["params"]["result"], std::to_string(sent - kept + i));
}

// A spawned task has no caller to receive its exception, so the error goes to the installed
// reporter. That reporter obeys the readiness flag like the direct calls: the first failure is
// only logged, the second reaches the crash file.
TEST_F(AnalyticsHelperTest, UnhandledErrorsGoToTheCrashReporter) {
    services::CrashReporter::InstallAsUnhandledErrorReporter();
    LogCapture log;
    auto failing = []() -> core::Task<void> {
        // The wait puts the throw in a later frame, outside the Spawn() call. Two frames are
        // enough to pass 10 ms.
        co_await core::Delay(10);
        throw std::runtime_error("flow broke");
    };
    core::Spawn(failing());
    core::MainLoop::RunFrames(2);
    EXPECT_TRUE(log.Contains(LogLevel::Info, "crashlytics is not initialized yet"));
    EXPECT_TRUE(Crash().empty());

    FirebaseCheckerScript::isInitialized = true;
    core::Spawn(failing());
    core::MainLoop::RunFrames(2);
    auto crash = Crash();
    ASSERT_EQ(crash.size(), 1u);
    EXPECT_EQ(crash[0]["kind"], "non_fatal");
    EXPECT_EQ(crash[0]["message"], "flow broke");
    // The reporter is process-wide and the fixture does not reset it, so it is removed here before
    // later tests run.
    core::UnhandledErrors::SetReporter(nullptr);
}

}  // namespace

namespace {

class AnalyticsFromOtherThreads : public testsupport::AnalyticsFixture {};

// Four threads send 25 events each while the main loop keeps running, and all 100 must arrive.
// Lines() parses each line, so two writes mixed together would also fail the test.
TEST_F(AnalyticsFromOtherThreads, AdEventsFromBackgroundThreadsAreAllRecorded) {
    // Set before the threads start, so that they all see the flag as true.
    services::FirebaseCheckerScript::isInitialized = true;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 25; ++i)
                services::AnalyticsHelper::ADS_WATCHED("p" + std::to_string(t), "interstitial",
                                                       std::to_string(i));
        });
    for (int i = 0; i < 30; ++i)
        core::MainLoop::RunFrame();
    // The threads must finish before the file is read, or late events would be missing. Their
    // order is not fixed, so only the count and the event name are checked.
    for (auto& th : threads)
        th.join();
    auto lines = Primary();
    ASSERT_EQ(lines.size(), 100u);
    for (const auto& line : lines)
        EXPECT_EQ(line["event"], "video_ads_watch");
}

}  // namespace
