/*
 * Drives the two halves of Firebase start-up, which meet in one static flag. The checker clears
 * `FirebaseCheckerScript::isInitialized`, asks the platform for its dependency status on a worker
 * and raises the flag when the status is Available. `FirebaseService::Initialize` never calls the
 * checker in these tests: it looks at the flag at once and then every 100 ms of frame-clock time,
 * until the flag is up or the time-out has passed. Because the flag outlives a checker object,
 * tests set it by hand to play the other half. The network probe is replaced too, so a missing
 * connection can be staged.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "core/Async.h"
#include "core/FrameClock.h"
#include "core/Log.h"
#include "core/MainLoop.h"
#include "os/Network.h"
#include "scene/ComponentRegistry.h"
#include "scene/SceneManager.h"
#include "scene/SceneObject.h"
#include "services/AnalyticsFixture.h"
#include "services/FirebaseService.h"
#include "services/ServicesComponents.h"
#include "settings/GlobalSettings.h"

namespace {

using core::LogCapture;
using core::LogLevel;
using framework::ServiceInitResult;
using services::AnalyticsPlatform;
using services::DependencyStatus;
using services::FirebaseCheckerScript;
using services::FirebaseService;

// Adds a switchable network to the analytics fixture, with the connection up unless a test clears
// `network`.
class FirebaseTest : public testsupport::AnalyticsFixture {
  protected:
    void SetUp() override {
        AnalyticsFixture::SetUp();
        // The lambda reads the member at the time of the call, so a test can change `network`
        // after SetUp and still be heard.
        os::Network::SetProbe([this] { return network; });
    }
    void TearDown() override {
        // The probe holds a pointer to this fixture, so it has to go before the fixture object
        // does.
        os::Network::SetProbe({});
        AnalyticsFixture::TearDown();
    }
    bool network = true;
};

TEST_F(FirebaseTest, DependencyCheckRaisesTheFlagOnAWorkerAndBringsTheBackEndsUp) {
    FirebaseCheckerScript::isInitialized = true;  // cleared by the start of a check
    auto done = FirebaseCheckerScript::StartDependencyCheck();
    EXPECT_EQ(done.get(), DependencyStatus::Available);
    EXPECT_TRUE(FirebaseCheckerScript::isInitialized.load());
    EXPECT_TRUE(std::filesystem::is_directory(dir / "analytics"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "crash"));
    // The crash reporter now records unhandled errors.
    core::UnhandledErrors::Report(std::make_exception_ptr(std::runtime_error("late failure")));
    // The directories alone would not show that the reporter is connected, so an error is sent
    // through the unhandled-error hook and read back from the crash records.
    auto crash = Crash();
    ASSERT_EQ(crash.size(), 1u);
    EXPECT_EQ(crash[0]["message"], "late failure");
    // The reporter hook is global; left in place it would carry on into the tests that follow.
    core::UnhandledErrors::SetReporter(nullptr);
}

TEST_F(FirebaseTest, TheComponentStartsTheCheckWhenItStarts) {
    services::RegisterComponents();
    ASSERT_NE(scene::ComponentRegistry::Instance().Find("FirebaseCheckerScript"), nullptr);
    auto& scenes = scene::SceneManager::Instance();
    scenes.ResetForTests();
    FirebaseCheckerScript::isInitialized = true;
    auto* checker = scene::SceneObject::Create("Firebase")->AddComponent<FirebaseCheckerScript>();
    EXPECT_FALSE(checker->Check().valid());  // nothing before Start
    // The first update runs the component's Start, which is where the check begins and its future
    // becomes valid.
    scenes.UpdateAll();
    ASSERT_TRUE(checker->Check().valid());
    EXPECT_EQ(checker->Check().get(), DependencyStatus::Available);
    EXPECT_TRUE(FirebaseCheckerScript::isInitialized.load());
    scenes.Shutdown();
    scenes.ResetForTests();
}

TEST_F(FirebaseTest, AFailedCheckLogsItsStatusAndLeavesTheFlagClear) {
    struct Case {
        DependencyStatus status;
        const char* log;
    };
    for (Case c : {Case{DependencyStatus::UnavailableOther,
                        "Could not resolve all Firebase dependencies: UnavailableOther"},
                   Case{DependencyStatus::UnavailablePermission,
                        "Could not resolve all Firebase dependencies: UnavailablePermission"}}) {
        // The status is captured by value because the check runs on a worker and must not refer to
        // the loop variable.
        AnalyticsPlatform::SetDependencyCheck([c] { return c.status; });
        LogCapture log;
        // Raised beforehand so that the false below proves the check cleared the flag, and not
        // just that nobody had set it.
        FirebaseCheckerScript::isInitialized = true;
        EXPECT_EQ(FirebaseCheckerScript::StartDependencyCheck().get(), c.status);
        EXPECT_FALSE(FirebaseCheckerScript::isInitialized.load());
        EXPECT_TRUE(log.Contains(LogLevel::Error, c.log));
    }
}

TEST_F(FirebaseTest, RealCheckReportsAnUnusableDataDirectory) {
    // A plain file now has the name the crash directory needs, so the real check cannot create or
    // use that directory.
    std::ofstream(dir / "crash") << "a file in the way";
    LogCapture log;
    EXPECT_EQ(FirebaseCheckerScript::StartDependencyCheck().get(),
              DependencyStatus::UnavailableMissing);
    EXPECT_FALSE(FirebaseCheckerScript::isInitialized.load());
    EXPECT_TRUE(log.Contains(LogLevel::Error,
                             "Could not resolve all Firebase dependencies: UnavailableMissing"));
}

TEST_F(FirebaseTest, NoNetworkGivesInternetProblemAtOnce) {
    network = false;
    auto task = FirebaseService::Instance().Initialize(1000);
    // No frame has run yet: the answer has to be there when `Initialize` returns, without waiting
    // for the first poll.
    ASSERT_TRUE(task.IsDone());
    EXPECT_EQ(task.Result(), ServiceInitResult::INTERNET_PROBLEM);
}

TEST_F(FirebaseTest, FlagAlreadySetGivesDoneAtTheFirstCheck) {
    FirebaseCheckerScript::isInitialized = true;
    auto task = FirebaseService::Instance().Initialize(1000);
    ASSERT_TRUE(task.IsDone());
    EXPECT_EQ(task.Result(), ServiceInitResult::DONE);
}

TEST_F(FirebaseTest, NeverReadyFailsOnceTheTimeOutHasPassedAndNotEarlier) {
    auto& clock = core::FrameClock::Instance();
    auto task = FirebaseService::Instance().Initialize(1000);
    ASSERT_TRUE(core::MainLoop::RunUntil([&] { return clock.NowMs() >= 1000; }, 200));
    // The poll at 1000 ms still counts as in time, since the limit has to be exceeded and not just
    // reached.
    EXPECT_FALSE(task.IsDone()) << "done at " << clock.NowMs() << " ms";
    ASSERT_TRUE(core::MainLoop::RunUntilDone(task, 200));
    EXPECT_EQ(task.Result(), ServiceInitResult::FAILED);
    // The first poll after 1000 ms is the one at 1100 ms.
    EXPECT_GE(clock.NowMs(), 1100);
    // The upper bound is 1100 plus one frame of about 16.7 ms at 60 frames a second.
    EXPECT_LT(clock.NowMs(), 1117);
}

TEST_F(FirebaseTest, ReadinessDuringTheWaitGivesDoneAtTheNextPoll) {
    auto& clock = core::FrameClock::Instance();
    auto task = FirebaseService::Instance().Initialize(5000);
    // 350 ms lies between the polls at 300 and 400, so the flag raised here is first seen at 400.
    core::MainLoop::RunUntil([&] { return clock.NowMs() >= 350; }, 100);
    FirebaseCheckerScript::isInitialized = true;
    ASSERT_TRUE(core::MainLoop::RunUntilDone(task, 100));
    EXPECT_EQ(task.Result(), ServiceInitResult::DONE);
    EXPECT_GE(clock.NowMs(), 400);
    EXPECT_LT(clock.NowMs(), 417);
}

TEST_F(FirebaseTest, DefaultTimeOutComesFromGlobalSettings) {
    auto settings = std::make_shared<settings::GlobalSettings>(
        settings::GlobalSettings::Load(settings::GlobalSettings::ResourceFile()));
    // With a limit of 300 the poll at 300 does not fail yet and the one at 400 does, which gives
    // the same 400 to 417 window as above.
    settings->FirebaseInitTimeoutMs = 300;
    settings::GlobalSettings::SetInstance(settings);
    auto& clock = core::FrameClock::Instance();
    auto task = FirebaseService::Instance().Initialize();
    ASSERT_TRUE(core::MainLoop::RunUntilDone(task, 200));
    EXPECT_EQ(task.Result(), ServiceInitResult::FAILED);
    EXPECT_GE(clock.NowMs(), 400);
    EXPECT_LT(clock.NowMs(), 417);
    // Drops the shortened time-out so that later tests do not inherit it.
    settings::GlobalSettings::SetInstance(nullptr);
}

}  // namespace
