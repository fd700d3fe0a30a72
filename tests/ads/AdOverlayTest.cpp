// The overlay above the scenes: the interstitial's notices, its close button's delay, the
// taps it swallows and the actions of tapped adverts.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "AdsFixture.h"
#include "ads/AdOverlay.h"
#include "ads/BannerAd.h"
#include "ads/InterstitialAd.h"
#include "os/Browser.h"
#include "support/RealWork.h"
#include "ui/Button.h"
#include "ui/Image.h"

namespace adstest {
namespace {

// Notices arrive on the network's thread: the test records what came and from where.
struct NoticeLog {
    // Guards both vectors: Add runs on the thread that delivers notices, Names on the test's.
    std::mutex mutex;
    std::vector<std::string> names;
    // Runs parallel to names, since Add pushes to both under one lock: threads[1] is where
    // names[1] was delivered.
    std::vector<std::thread::id> threads;
    void Add(const std::string& name) {
        std::lock_guard lock(mutex);
        names.push_back(name);
        threads.push_back(std::this_thread::get_id());
    }
    // Returns a copy, so the caller can compare it without holding the lock.
    std::vector<std::string> Names() {
        std::lock_guard lock(mutex);
        return names;
    }
};

// Starts each test with an interstitial that is loaded but not shown. Its callbacks capture this;
// AdsTest::TearDown waits for pending notices before the members they touch are destroyed.
class InterstitialTest : public AdsTest {
  protected:
    void SetUp() override {
        AdsTest::SetUp();
        ServeStandard();
        ad = ads::InterstitialAd::Create("unit-inter");
        LoadAndWait(*ad);
        // LoadAndWait returns when loading ends, whether it succeeded or not, so success is
        // checked separately.
        ASSERT_TRUE(ad->IsLoaded());
        ad->SetOnOpened([this] { notices.Add("opened"); });
        ad->SetOnClosed([this] { notices.Add("closed"); });
    }
    // A button of the scene under the advert, over the whole canvas.
    ui::Button* SceneButton() {
        scene::SceneObject* o = scene::SceneObject::Create("Behind");
        o->Rect().Stretch();
        o->AddComponent<ui::Image>();
        auto* button = o->AddComponent<ui::Button>();
        button->OnClick.Subscribe([this] { ++sceneTaps; });
        return button;
    }
    // Drains the pending notices before counting. A count of 0 therefore means that none was
    // raised, not that one is still on its way.
    std::vector<std::string> NoticesAfterWaiting(size_t count) {
        ads::AdNetwork::Instance().WaitForNotices();
        auto names = notices.Names();
        EXPECT_EQ(names.size(), count);
        return names;
    }

    std::shared_ptr<ads::InterstitialAd> ad;
    NoticeLog notices;
    int sceneTaps = 0;
};

TEST_F(InterstitialTest, OpensWhenFirstDrawnAndClosesByItsButtonAfterTheDelay) {
    SceneButton();
    ASSERT_TRUE(ad->Show());
    EXPECT_FALSE(ad->IsLoaded());  // one show per load
    // Show alone raises no notice; the first Draw does.
    EXPECT_TRUE(NoticesAfterWaiting(0).empty());

    auto canvas = Draw();
    // The only picture: over the whole window.
    auto images = canvas.Of("image");
    ASSERT_EQ(images.size(), 1u);
    EXPECT_FLOAT_EQ(images[0].rect.w, 1080);
    EXPECT_FLOAT_EQ(images[0].rect.h, 1920);
    EXPECT_EQ(NoticesAfterWaiting(1), std::vector<std::string>{"opened"});
    EXPECT_NE(notices.threads[0], std::this_thread::get_id());

    ads::AdOverlay& overlay = ads::AdOverlay::Get();
    // Stops about six frames short of the delay. The Frame after the tap and the twelve frames of
    // RunSeconds(0.2) then carry it past.
    RunSeconds(ads::AdOverlay::CLOSE_DELAY_SECONDS - 0.1);
    EXPECT_FALSE(overlay.CloseButtonShown());
    // Taps anywhere hit the advert, not the scene below (the link opens in the browser).
    os::Browser::SetHeadless(true);
    // The list is shared by the whole process, so it is emptied for the comparison to see this tap
    // alone.
    os::Browser::ClearOpenedUrls();
    // At the height of the future close button (y 1776 to 1888) but in mid-width, so the advert
    // gets the tap.
    Tap(540, 1860);
    Frame();
    EXPECT_EQ(sceneTaps, 0);
    EXPECT_EQ(os::Browser::OpenedUrls(), std::vector<std::string>{"https://loopgrid.app/"});

    RunSeconds(0.2);
    ASSERT_TRUE(overlay.CloseButtonShown());
    // The close button: top right, 112 px, 32 px in from the corner.
    Tap(1080 - 32 - 56, 1920 - 32 - 56);
    Frame();
    EXPECT_FALSE(ad->IsShown());
    EXPECT_EQ(NoticesAfterWaiting(2), (std::vector<std::string>{"opened", "closed"}));
    EXPECT_NE(notices.threads[1], std::this_thread::get_id());
    EXPECT_EQ(sceneTaps, 0);
    EXPECT_TRUE(Draw().Of("image").empty());  // the scene below is a plain fill
    // Taps reach the scene again.
    Tap(540, 960);
    Frame();
    EXPECT_EQ(sceneTaps, 1);
}

// Escape stands for the back key. A press during the delay is ignored and raises no closed notice.
TEST_F(InterstitialTest, BackKeyClosesOnlyOnceTheCloseButtonShowsAndGoesNoFurther) {
    ASSERT_TRUE(ad->Show());
    Draw();
    ui::Input::Key("Escape", true);
    ui::Input::Key("Escape", false);
    Frame();
    EXPECT_TRUE(ad->IsShown());
    EXPECT_EQ(NoticesAfterWaiting(1), std::vector<std::string>{"opened"});

    RunSeconds(ads::AdOverlay::CLOSE_DELAY_SECONDS);
    ui::Input::Key("Escape", true);
    Frame();
    // Read while the key is still down in the frame that closed the advert: the overlay has used
    // up the press, so the scene doesn't see it.
    EXPECT_FALSE(ui::Input::BackPressedThisFrame());
    ui::Input::Key("Escape", false);
    EXPECT_FALSE(ad->IsShown());
    EXPECT_EQ(NoticesAfterWaiting(2), (std::vector<std::string>{"opened", "closed"}));
}

TEST_F(InterstitialTest, CloseDelayCountsFromTheFirstDraw) {
    ASSERT_TRUE(ad->Show());
    // 300 frames of clock and components, none of which may start the delay.
    RunSeconds(5);  // not drawn yet (no renderer ran)
    EXPECT_FALSE(ads::AdOverlay::Get().CloseButtonShown());
    EXPECT_TRUE(NoticesAfterWaiting(0).empty());
    Draw();
    RunSeconds(ads::AdOverlay::CLOSE_DELAY_SECONDS + 0.05);
    EXPECT_TRUE(ads::AdOverlay::Get().CloseButtonShown());
}

// Uses the plain fixture, with nothing served or loaded, so Show has no creative and must return
// false.
TEST_F(AdsTest, ShowBeforeLoadShowsNothing) {
    auto ad = ads::InterstitialAd::Create("unit-inter");
    EXPECT_FALSE(ad->Show());
    EXPECT_FALSE(ad->IsShown());
    EXPECT_TRUE(Draw().Of("image").empty());
}

TEST_F(AdsTest, TappedCatalogueBannerReportsItsKit) {
    ServeStandard();
    std::vector<std::string> kits;
    ads::AdNetwork::Instance().SetCatalogueHandler(
        [&](const std::string& label) { kits.push_back(label); });
    // A banner needs no Show call: it is on screen once loaded.
    auto banner = ads::BannerAd::Create("unit-banner");
    LoadAndWait(*banner);
    ASSERT_TRUE(banner->IsShown());
    // At the full width of 1080 the 108 by 16 creative is 160 high, so y = 80 hits its middle and
    // y = 200 misses it.
    Tap(540, 80);
    Frame();
    EXPECT_EQ(kits, std::vector<std::string>{"house"});
    // Above the band the scene has the taps.
    Tap(540, 200);
    Frame();
    EXPECT_EQ(kits.size(), 1u);
}

TEST_F(AdsTest, InitialisationReportsOnTheNoticeThread) {
    std::atomic<bool> done{false};
    std::thread::id thread;
    ads::InitializationStatus status;
    ads::AdNetwork::Instance().Initialize([&](const ads::InitializationStatus& s) {
        status = s;
        thread = std::this_thread::get_id();
        // Set last: once the test reads done as true, the plain writes to status and thread before
        // it are visible too.
        done = true;
    });
    ads::AdNetwork::Instance().WaitForNotices();
    ASSERT_TRUE(done.load());
    EXPECT_TRUE(status.ready);
    EXPECT_NE(thread, std::this_thread::get_id());
}

}  // namespace
}  // namespace adstest

namespace adstest {
namespace {

TEST_F(AdsTest, TappedCatalogueInterstitialClosesAndReportsItsKit) {
    auto adverts = StandardAdverts();
    // Index 1 is the interstitial in StandardAdverts; its link becomes a catalogue action before
    // the inventory is served.
    adverts[1].actionJson = R"({"type": "catalogue", "preset": "lofi"})";
    Serve(adverts);
    std::vector<std::string> kits;
    ads::AdNetwork::Instance().SetCatalogueHandler(
        [&](const std::string& label) { kits.push_back(label); });
    auto ad = ads::InterstitialAd::Create("unit-inter");
    LoadAndWait(*ad);
    // Atomic because the closed notice comes on another thread, while kits is read straight after
    // Frame without waiting.
    std::atomic<int> closed{0};
    ad->SetOnClosed([&] { ++closed; });
    ASSERT_TRUE(ad->Show());
    Draw();
    // Tapped right after the first draw: a catalogue action closes the advert without waiting for
    // the close button's delay.
    Tap(540, 600);
    Frame();
    EXPECT_EQ(kits, std::vector<std::string>{"lofi"});
    EXPECT_FALSE(ad->IsShown());
    ads::AdNetwork::Instance().WaitForNotices();
    EXPECT_EQ(closed.load(), 1);
}

}  // namespace
}  // namespace adstest
