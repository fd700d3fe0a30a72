// Where the screens ask the advertising service: the main scene's start loads the banner
// and an interstitial, the launchpad's start asks for "launchpad_screen_start", the record
// flow waits for "record_finish", and a tapped kit advert shows the catalogue.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "LaunchpadFlowsFixture.h"
#include "ads/AdNetwork.h"
#include "ads/AdOverlay.h"
#include "ads/AdsFixture.h"
#include "core/Log.h"
#include "engine/SoundEngineController.h"
#include "os/KeyValueStore.h"
#include "scene/SceneManager.h"
#include "screens/LaunchpadController.h"
#include "screens/TutorialController.h"
#include "services/AdMobService.h"
#include "settings/CommonTools.h"
#include "settings/GlobalSettings.h"
#include "support/TestHttpServer.h"
#include "ui/InputField.h"
#include "ui/UiRenderer.h"

namespace screenstest {
namespace {

using core::LogLevel;
using services::AdMobService;

class AdvertHooksTest : public LaunchpadFlowsFixture {
  protected:
    void SetUp() override {
        LaunchpadFlowsFixture::SetUp();
        adstest::Serve(server, adstest::StandardAdverts());
    }
    void TearDown() override {
        server.Stop();
        ads::AdNetwork::Instance().WaitForNotices();
        renderer.reset();
        LaunchpadFlowsFixture::TearDown();
    }
    // The test kit and the adverts from the test server, no pacing between shows. The
    // interstitial waits `startDelay` seconds after the session starts.
    void PublishWithAdverts(double startDelay) {
        AddLocalPreset("trap", "Trap", 120, StandardGrid());
        Publish("trap");
        auto s = std::make_shared<settings::GlobalSettings>(settings::GlobalSettings::Instance());
        s->RemoteContentUrl = server.BaseUrl();
        s->FirstTimeInterstitialDelay = startDelay;
        s->InterstitialTimeBetween = 0;
        settings::GlobalSettings::SetInstance(s);
        // As the app does at start-up; the delay counts from here.
        AdMobService::Instance().SetStartSession();
    }
    void SetFirstTimeInterstitialDelay(double seconds) {
        auto s = std::make_shared<settings::GlobalSettings>(settings::GlobalSettings::Instance());
        s->FirstTimeInterstitialDelay = seconds;
        settings::GlobalSettings::SetInstance(s);
    }
    void SeeTutorial() {
        if (screens::TutorialController* tutor = screens::TutorialController::Instance())
            os::KeyValueStore::Instance().SetString(tutor->TutorKey(), "");
    }
    // MainScene with the adverts, then no pacing. The launchpad's start asks for an
    // interstitial while the main scene's load of it runs on a worker, and which ends first
    // is up to the workers: the start's ask is refused by the start delay, so that an
    // advert loaded in time is not shown (and used up) there.
    void OpenWithAdverts() {
        PublishWithAdverts(3600);
        OpenMainSceneWith("trap");
        SeeTutorial();
        SetFirstTimeInterstitialDelay(0);
    }
    bool InterstitialLoaded() const {
        auto& ad = AdMobService::Instance().Interstitial();
        return ad && ad->IsLoaded();
    }
    void Draw() {
        uitest::RecordingCanvas canvas(1080, 1920);
        renderer->DrawFrame(canvas);
    }
    std::vector<std::string> AdsEvents(const std::string& placement) const {
        std::vector<std::string> out;
        for (const Event& e : events)
            if (e.name.starts_with("video_ads") && !e.parameters.empty() &&
                e.parameters[0].second == placement)
                out.push_back(e.name + " " + e.parameters[2].second);
        return out;
    }
    static size_t IndexOf(const std::vector<std::string>& lines, const std::string& text) {
        return std::find(lines.begin(), lines.end(), text) - lines.begin();
    }

    testsupport::TestHttpServer server;
    std::unique_ptr<ui::UiRenderer> renderer = std::make_unique<ui::UiRenderer>();
};

TEST_F(AdvertHooksTest, MainSceneStartLoadsBannerThenInterstitialAndLaunchpadAsksForOne) {
    core::LogCapture log;
    PublishWithAdverts(0);
    // The interstitial's creative comes only once the launchpad has asked, so the ask finds
    // the load still running however the workers are scheduled.
    server.SetMode("/ads/creatives/link.png", testsupport::TestHttpServer::Mode::Gated);
    settings::CommonTools::SetIntent("trap");
    scene::SceneManager::Instance().OpenScene("MainScene");
    ASSERT_TRUE(
        FramesUntil([&] { return log.Contains(LogLevel::Info, "ADMOB ADS try to show inter"); }));
    server.OpenGate();
    ASSERT_TRUE(FramesUntil([this] {
        auto* launchpad = Launchpad();
        auto* engine = launchpad ? launchpad->GetSoundEngineController() : nullptr;
        return engine && engine->IsReadyToPlay();
    })) << "the engine never became ready";
    SeeTutorial();
    const auto lines = log.Texts(LogLevel::Info);
    const size_t banner = IndexOf(lines, "ADMOB ADS load banner loopgrid-banner-main npa=1");
    const size_t inter = IndexOf(lines, "ADMOB ADS load inter loopgrid-interstitial-main npa=1");
    const size_t start = IndexOf(lines, "LaunchpadController start");
    const size_t ask = IndexOf(lines, "ADMOB ADS try to show inter");
    ASSERT_LT(banner, lines.size()) << ::testing::PrintToString(lines);
    ASSERT_LT(inter, lines.size());
    ASSERT_LT(ask, lines.size());
    EXPECT_LT(banner, inter);
    EXPECT_LT(start, ask);
    // The loading one is not ready yet: reported, and a fresh load started.
    EXPECT_EQ(AdsEvents("launchpad_screen_start"),
              std::vector<std::string>{"video_ads_available not_loaded"});
    ASSERT_TRUE(FramesUntil([this] { return InterstitialLoaded(); }));
    ASSERT_TRUE(FramesUntil([] {
        auto& b = AdMobService::Instance().BannerView();
        return b && b->IsShown();
    }));
}

TEST_F(AdvertHooksTest, RecordFlowWaitsUntilTheAdvertHasOpened) {
    OpenWithAdverts();
    ASSERT_TRUE(FramesUntil([this] { return InterstitialLoaded(); }));
    Record(0.5);
    Click(kRecordButton);
    WaitForNaming();
    core::LogCapture log;
    Click(std::string(kNaming) + "/Cancel");
    ASSERT_TRUE(FramesUntil([&] { return log.Contains(LogLevel::Info, "record_finish: 3"); }, 30));
    Frames(30);
    // Shown but never drawn: not opened, so the flow still waits.
    EXPECT_TRUE(ads::AdOverlay::Get().InterstitialShown());
    EXPECT_FALSE(log.Contains(LogLevel::Info, "record_finish: 4"));
    EXPECT_FALSE(Launchpad()->RecordFinishedTask().IsDone());
    Draw();
    ads::AdNetwork::Instance().WaitForNotices();
    ASSERT_TRUE(FramesUntil([this] { return Launchpad()->RecordFinishedTask().IsDone(); }, 12));
    EXPECT_TRUE(log.Contains(LogLevel::Info, "record_finish: 4"));
    EXPECT_FALSE(Launchpad()->RecordFinishedTask().IsFailed());
    EXPECT_EQ(AdsEvents("record_finish"),
              (std::vector<std::string>{"video_ads_available success", "video_ads_started start"}));
}

TEST_F(AdvertHooksTest, TappedKitBannerShowsTheCatalogue) {
    OpenWithAdverts();
    ASSERT_TRUE(FramesUntil([] {
        auto& b = AdMobService::Instance().BannerView();
        return b && b->IsShown();
    }));
    ASSERT_FALSE(Active("MainScene/PresetList"));
    // No interstitial after this recording: the session has only just started.
    SetFirstTimeInterstitialDelay(3600);
    AdMobService::Instance().SetStartSession();
    // Not while recording, like the catalogue button.
    Record(0.2);
    Tap("AdOverlay/Banner");
    Frame();
    EXPECT_FALSE(Active("MainScene/PresetList"));
    Click(kRecordButton);
    WaitForNaming();
    Click(std::string(kNaming) + "/Cancel");
    ASSERT_TRUE(FramesUntil([this] { return Launchpad()->RecordFinishedTask().IsDone(); }));

    Tap("AdOverlay/Banner");
    Frame();
    EXPECT_TRUE(Active("MainScene/PresetList"));
    EXPECT_FALSE(Active("MainScene/Launchpad"));
}

}  // namespace
}  // namespace screenstest
