// The advertising service in virtual time against house adverts on the local HTTP server:
// pacing, the analytics of each decision, the notices handed to the main thread, and the
// development environment.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "ads/AdNetwork.h"
#include "ads/AdOverlay.h"
#include "content/Sha256.h"
#include "core/Dispatcher.h"
#include "core/FrameClock.h"
#include "core/Log.h"
#include "core/WorkerPool.h"
#include "gfx/Image.h"
#include "os/AppInfo.h"
#include "os/DataDir.h"
#include "services/AdMobService.h"
#include "services/AnalyticsPlatform.h"
#include "services/SecondaryAnalyticsBackend.h"
#include "settings/GlobalSettings.h"
#include "support/RealWork.h"
#include "support/TempDir.h"
#include "support/TestHttpServer.h"
#include "ui/UiRenderer.h"
#include "ui/UiTestSupport.h"

namespace {

using services::AdMobService;
using services::AnalyticsParameters;

// The defaulted comparison covers the name and the parameters, so comparing whole lists also fails
// on an extra or missing parameter.
struct SentEvent {
    std::string name;
    AnalyticsParameters parameters;
    bool operator==(const SentEvent&) const = default;
};

class Recorder : public services::SecondaryAnalyticsBackend {
  public:
    // Holds a reference to the fixture's list, so it must be unregistered before the fixture goes,
    // as TearDown does.
    explicit Recorder(std::vector<SentEvent>& events) : _events(events) {}
    void ReportEvent(const std::string& name, const AnalyticsParameters& parameters) override {
        _events.push_back({name, parameters});
    }
    void Flush() override {}

  private:
    std::vector<SentEvent>& _events;
};

// Encodes a one-colour image by saving it to a temporary directory and reading the file back. At
// four bytes a pixel, 30 by 40 takes 4800 bytes; casting `w` first does the product in size_t.
std::vector<uint8_t> Png(int w, int h) {
    testsupport::TempDir dir;
    gfx::Image::FromRgba(w, h, std::vector<uint8_t>(size_t(w) * h * 4, 0xc0))
        ->SavePng((dir / "a.png").string());
    std::ifstream in(dir / "a.png", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Builds an expected event. The type is fixed because the decisions checked here all concern
// interstitials.
SentEvent Ads(const std::string& name, const std::string& placement, const std::string& result) {
    return {name, {{"placement", placement}, {"type", "interstitial"}, {"result", result}}};
}

// Offers two ways of moving on: Frame advances the clock and draws, while draining the dispatcher
// delivers worker results with the clock standing still. The pacing tests depend on keeping the
// two apart.
class AdMobServiceTest : public uitest::UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        os::SetDataDirOverride(data.Path());
        os::AppInfo::SetDevelopmentEnvironment(false);
        services::AnalyticsPlatform::SetBackends(nullptr, std::make_shared<Recorder>(events),
                                                 nullptr);
        const std::vector<uint8_t> png = Png(30, 40);
        // Doubled braces come out as single ones in this format string. The hash and the size are
        // each used twice because both adverts share one PNG, and both are computed from it, so
        // the image can change without touching the text.
        const std::string inventory = fmt::format(
            R"({{"version": 1, "adverts": [
                {{"id": "b", "format": "banner", "creative": "b.png", "sha256": "{0}", "size": {1},
                  "action": {{"type": "catalogue", "preset": "house"}}}},
                {{"id": "i", "format": "interstitial", "creative": "i.png", "sha256": "{0}", "size": {1},
                  "action": {{"type": "catalogue", "preset": "house"}}}}]}})",
            content::Sha256::Hex(png.data(), png.size()), png.size());
        server.SetFile("/ads/inventory.json",
                       std::vector<uint8_t>(inventory.begin(), inventory.end()));
        server.SetFile("/ads/b.png", png);
        server.SetFile("/ads/i.png", png);
        // 60 s before the first interstitial and 120 s between two are the values the pacing tests
        // count on; other tests override them.
        UseSettings(60, 120);
    }
    void TearDown() override {
        // The order matters: the server stops, the pool gets up to 30 s to run dry, the posted
        // results are settled and the notices waited for. After that the recorder and the data
        // directory, which those late steps may still use, can be taken away.
        server.Stop();
        core::WorkerPool::Instance().WaitIdle(std::chrono::seconds(30));
        // The loads' results are posted to this thread: the flows awaiting them end here,
        // not dropped with the posts by the next test's reset.
        testsupport::SettlePendingFlows();
        ads::AdNetwork::Instance().WaitForNotices();
        services::AnalyticsPlatform::SetBackends(nullptr, nullptr, nullptr);
        os::SetDataDirOverride({});
        renderer.reset();
        UiTest::TearDown();
    }
    // Copies the current settings and installs the changed copy as the new instance, so a call in
    // the middle of a test leaves the values not named here as they were.
    void UseSettings(int firstDelay, int between, bool testIds = false) {
        auto s = std::make_shared<settings::GlobalSettings>(settings::GlobalSettings::Instance());
        s->FirstTimeInterstitialDelay = firstDelay;
        s->InterstitialTimeBetween = between;
        s->RemoteContentUrl = server.BaseUrl();
        s->UseTestIds = testIds;
        s->ProdInterstitialId = "prod-inter";
        s->TestInterstitialId = "test-inter";
        s->ProdBannerId = "prod-banner";
        settings::GlobalSettings::SetInstance(s);
    }

    // Drawing belongs to the frame: if the clock moved without it, FinishShow would wait for an
    // opening that does not come.
    void Frame() {
        Frames(1);
        uitest::RecordingCanvas canvas(1080, 1920);
        renderer->DrawFrame(canvas);
    }
    template <class T>
    void RunUntilDone(const core::Task<T>& task) {
        ASSERT_TRUE(
            testsupport::RunFramesUntil([&] { return task.IsDone(); }, [this] { Frame(); }));
    }
    // Waits for the worker's result without advancing the clock, so the pacing the test
    // measures is not eaten by the wait: only the main thread's posted work runs.
    void WaitForLoadedInterstitial() {
        ASSERT_TRUE(testsupport::RunFramesUntil(
            [] {
                // Waits for the end of loading, not for success; the assertion after the wait
                // tells the two apart.
                auto& ad = AdMobService::Instance().Interstitial();
                return ad && !ad->IsLoading();
            },
            [] { core::Dispatcher::Instance().Drain(); }));
        ASSERT_TRUE(AdMobService::Instance().Interstitial()->IsLoaded());
    }
    // Initialises (personalised or not) with an interstitial loaded; returns the time the
    // network became ready.
    double ReadyWithInterstitial(bool personalized = false) {
        AdMobService& service = AdMobService::Instance();
        service.SetStartSession();
        auto init = service.Initialize(personalized);
        RunUntilDone(init);
        EXPECT_EQ(init.Result(), framework::ServiceInitResult::DONE);
        // Taken before the load. The exact comparison further down holds because waiting for the
        // advert does not advance the clock.
        const double ready = Now();
        service.LoadInterstitial();
        WaitForLoadedInterstitial();
        EXPECT_EQ(Now(), ready);
        return ready;
    }
    // A shown advert opens when first drawn; the notice thread clears the waiting flag, and
    // the task sees it at its next 100 ms poll.
    void FinishShow(const core::Task<void>& show) {
        Frame();
        ads::AdNetwork::Instance().WaitForNotices();
        // At 60 frames a second, twelve frames are 200 ms, which leaves room for the next poll to
        // come round.
        for (int i = 0; i < 12 && !show.IsDone(); ++i)
            Frame();
        ASSERT_TRUE(show.IsDone());
    }
    static double Now() { return core::FrameClock::Instance().TimeSinceStart(); }
    void RunUntilTime(double t) {
        // The 1e-9 absorbs rounding in the clock, so a time a hair short of `t` does not cost
        // another frame. The loop can end up to one frame past `t`, so the logged delays are
        // matched by their leading digits.
        while (Now() < t - 1e-9)
            Frame();
    }
    std::vector<SentEvent> AdsEvents() const {
        // Keeps the order of sending and drops other events that reach the same backend.
        std::vector<SentEvent> out;
        for (const SentEvent& e : events)
            if (e.name.starts_with("video_ads"))
                out.push_back(e);
        return out;
    }
    void RunUntilEvents(size_t n) {
        // Counts from the start of the test and not from this call, so each wait names a running
        // total: two after the first show, three once that advert is closed.
        ASSERT_TRUE(testsupport::RunFramesUntil([&] { return AdsEvents().size() >= n; },
                                                [] { core::Dispatcher::Instance().Drain(); }));
    }

    testsupport::TestHttpServer server;
    testsupport::TempDir data;
    std::vector<SentEvent> events;
    std::unique_ptr<ui::UiRenderer> renderer = std::make_unique<ui::UiRenderer>();
};

TEST_F(AdMobServiceTest, FirstInterstitialWaitsForTheStartSessionDelay) {
    const double ready = ReadyWithInterstitial();
    AdMobService& service = AdMobService::Instance();
    core::LogCapture log;

    // Half of the 60 s has passed. The refused task is complete when the call returns, and a
    // refusal by pacing sends no advert event, unlike the refusals in
    // NoInterstitialThenOneStillLoading.
    RunUntilTime(ready + 30);
    auto early = service.ShowInterstitial("launchpad_screen_start");
    EXPECT_TRUE(early.IsDone());
    EXPECT_TRUE(log.ContainsSubstring("ADMOB ADS show inter fail: start session delay is 30"));
    EXPECT_TRUE(log.ContainsSubstring(" but set 60"));
    EXPECT_TRUE(AdsEvents().empty());
    EXPECT_FALSE(ads::AdOverlay::Get().InterstitialShown());

    // One second beyond the delay keeps rounding and the frame step from deciding the outcome.
    RunUntilTime(ready + 61);
    auto shown = service.ShowInterstitial("launchpad_screen_start");
    FinishShow(shown);
    EXPECT_TRUE(log.Contains(core::LogLevel::Info, "ADMOB ADS show inter success!"));
    RunUntilEvents(2);
    EXPECT_EQ(AdsEvents(), (std::vector<SentEvent>{
                               Ads("video_ads_available", "launchpad_screen_start", "success"),
                               Ads("video_ads_started", "launchpad_screen_start", "start")}));
}

TEST_F(AdMobServiceTest, SecondInterstitialWaitsTheTimeBetweenCountedFromTheShow) {
    const double ready = ReadyWithInterstitial();
    AdMobService& service = AdMobService::Instance();
    RunUntilTime(ready + 61);
    // The interval is measured from this moment. If it were counted from the closing instead, the
    // delay logged at `first` + 100 would be shorter by the time the advert stayed open, and the
    // check for 100 would fail.
    const double first = Now();
    auto shown = service.ShowInterstitial("record_finish");
    FinishShow(shown);
    ASSERT_TRUE(ads::AdOverlay::Get().InterstitialShown());
    // The extra 0.1 s puts the clock clearly past the overlay's close delay before closing is
    // asked for.
    RunUntilTime(first + ads::AdOverlay::CLOSE_DELAY_SECONDS + 0.1);
    ads::AdOverlay::Get().CloseInterstitial();
    RunUntilEvents(3);  // closed: the next one is asked for
    WaitForLoadedInterstitial();

    // Created after the first show, so the success line checked at the end cannot stem from that
    // one.
    core::LogCapture log;
    RunUntilTime(first + 100);
    auto refused = service.ShowInterstitial("record_finish");
    EXPECT_TRUE(refused.IsDone());
    EXPECT_TRUE(log.ContainsSubstring("ADMOB ADS show inter fail: delay between is 100"));
    EXPECT_TRUE(log.ContainsSubstring(" but set 120"));
    EXPECT_FALSE(ads::AdOverlay::Get().InterstitialShown());

    // The refusal left the loaded advert in place, so this show needs no further load.
    RunUntilTime(first + 120);
    auto again = service.ShowInterstitial("record_finish");
    FinishShow(again);
    EXPECT_TRUE(log.Contains(core::LogLevel::Info, "ADMOB ADS show inter success!"));
}

TEST_F(AdMobServiceTest, NoInterstitialThenOneStillLoading) {
    // With both delays at zero, pacing does not interfere and the outcome rests on the state of
    // the advert.
    UseSettings(0, 0);
    AdMobService& service = AdMobService::Instance();
    // Holding back the creative makes sure the second call finds the advert still loading, however
    // fast the worker is.
    server.SetMode("/ads/i.png", testsupport::TestHttpServer::Mode::Gated);
    core::LogCapture log;
    // The failed show also starts a load, which is why an advert in the loading state exists right
    // after it.
    auto first = service.ShowInterstitial("launchpad_screen_start");
    EXPECT_TRUE(first.IsDone());
    EXPECT_TRUE(log.Contains(core::LogLevel::Info, "ADMOB ADS show inter fail: not initialized"));
    ASSERT_TRUE(service.Interstitial());
    EXPECT_TRUE(service.Interstitial()->IsLoading());
    auto second = service.ShowInterstitial("record_finish");
    EXPECT_TRUE(second.IsDone());
    EXPECT_TRUE(log.Contains(core::LogLevel::Info, "ADMOB ADS show inter fail: not loaded"));
    // No wait is needed before this comparison, because both refusals are reported during the call
    // itself.
    EXPECT_EQ(AdsEvents(),
              (std::vector<SentEvent>{
                  Ads("video_ads_available", "launchpad_screen_start", "not_initialized"),
                  Ads("video_ads_available", "record_finish", "not_loaded")}));
    // Lets the held request finish here, so it is not still blocked when TearDown begins.
    server.OpenGate();
    WaitForLoadedInterstitial();
}

TEST_F(AdMobServiceTest, ShowCompletesOnOpenAndClosingAsksForTheNextOne) {
    UseSettings(0, 0);
    ReadyWithInterstitial();
    AdMobService& service = AdMobService::Instance();
    // Keeps its own handle on this advert, since the service moves on to another one after the
    // close; the comparison further down shows that it did.
    auto shownAd = service.Interstitial();
    auto show = service.ShowInterstitial("record_finish");
    EXPECT_FALSE(show.IsDone());  // not drawn yet
    FinishShow(show);
    EXPECT_TRUE(shownAd->IsShown());  // still on the screen: the task ended on open
    RunUntilEvents(2);

    // Counted before the close, so the difference at the end is what the close set off: exactly
    // one more inventory request. The count is read again after the new advert has loaded, when
    // its request has surely been made.
    const int inventoryRequests = server.RequestCount("/ads/inventory.json");
    RunUntilTime(Now() + ads::AdOverlay::CLOSE_DELAY_SECONDS + 0.1);
    ads::AdOverlay::Get().CloseInterstitial();
    RunUntilEvents(3);
    EXPECT_EQ(AdsEvents().back(), Ads("video_ads_watch", "record_finish", "closed"));
    ASSERT_NE(service.Interstitial(), shownAd);
    WaitForLoadedInterstitial();
    EXPECT_EQ(server.RequestCount("/ads/inventory.json"), inventoryRequests + 1);
}

TEST_F(AdMobServiceTest, RequestsCarryTheConsentAsNpaAndTheUnitOfTheSetting) {
    // One flag drives both choices: false expects the production unit with npa=1, true the test
    // unit with npa=0. Two passes thus show each of them in both states.
    for (bool personalized : {false, true}) {
        UseSettings(0, 0, /*testIds=*/personalized);
        AdMobService& service = AdMobService::Instance();
        // A new capture for each pass keeps the first pass's lines from satisfying the second.
        core::LogCapture log;
        auto init = service.Initialize(personalized);
        RunUntilDone(init);
        service.LoadBanner();
        service.LoadInterstitial();
        const std::string npa = personalized ? "0" : "1";
        const std::string unit = personalized ? "test-inter" : "prod-inter";
        EXPECT_TRUE(
            log.Contains(core::LogLevel::Info, "ADMOB ADS load inter " + unit + " npa=" + npa));
        EXPECT_TRUE(log.ContainsSubstring("ADMOB ADS load banner"));
        WaitForLoadedInterstitial();
        const auto paths = server.RequestedPaths();
        EXPECT_NE(std::find(paths.begin(), paths.end(),
                            "/ads/inventory.json?unit=" + unit + "&npa=" + npa),
                  paths.end())
            << ::testing::PrintToString(paths);
        // Ends this pass's advert, so the next pass does not go on with one requested under the
        // old consent and unit.
        service.Interstitial()->Destroy();
    }
}

TEST_F(AdMobServiceTest, DevelopmentEnvironmentFailsAtOnceButAdvertsStillLoad) {
    os::AppInfo::SetDevelopmentEnvironment(true);
    AdMobService& service = AdMobService::Instance();
    auto init = service.Initialize(true);
    // No frame runs in between, so the failure has to be there when Initialize returns.
    ASSERT_TRUE(init.IsDone());
    EXPECT_EQ(init.Result(), framework::ServiceInitResult::FAILED);
    // The network's initialisation was started all the same.
    ads::AdNetwork::Instance().WaitForNotices();
    EXPECT_TRUE(service.InitializationStatus());
    service.LoadInterstitial();
    WaitForLoadedInterstitial();
    // SetUp sets this to false as well, so an assertion that leaves the test early does not affect
    // the next test of this fixture.
    os::AppInfo::SetDevelopmentEnvironment(false);
}

}  // namespace
