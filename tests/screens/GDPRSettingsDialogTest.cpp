// The consent settings dialog in the real MainScene, opened by the launchpad's settings
// button: what a consent user and any other user see, what its button and the back key
// store, and its look against reference snapshots.

#include <gtest/gtest.h>

#include "LaunchpadFlowsFixture.h"
#include "SnapshotCheck.h"
#include "core/Log.h"
#include "os/KeyValueStore.h"
#include "scene/SceneObject.h"
#include "services/AnalyticsEvents.h"
#include "services/GDPRLinkText.h"
#include "services/GDPRService.h"
#include "services/GDPRSettingsController.h"
#include "services/GDPRStartDialogController.h"
#include "settings/GlobalSettings.h"
#include "ui/Input.h"
#include "ui/Text.h"

namespace screenstest {
namespace {

using services::GDPRService;

class GDPRSettingsDialogTest : public LaunchpadFlowsFixture {
  protected:
    static constexpr const char* kDialog = "MainScene/GDPRSettings";
    static constexpr const char* kPanel = "MainScene/GDPRSettings/Panel";

    void SetUp() override {
        LaunchpadFlowsFixture::SetUp();
        OpenMainScene();
    }
    // Brings the service up as at start-up, from what is stored (no lookup on these paths).
    void StartService(bool gdprUser) {
        auto& store = os::KeyValueStore::Instance();
        store.SetInt(GDPRService::IS_GDPR_USER_KEY, gdprUser ? 1 : 0);
        store.SetInt(GDPRService::PP_ACCEPTED_KEY, 1);
        auto* holder = scene::SceneObject::Create("StartDialog");
        auto* start = holder->AddComponent<services::GDPRStartDialogController>();
        auto init = GDPRService::Instance().Initialize(
            *start, settings::GlobalSettings::Instance().GetGDPRConfig());
        ASSERT_TRUE(init.IsDone());
        ASSERT_EQ(GDPRService::Instance().IsGdprUser(), gdprUser);
    }
    services::GDPRSettingsController& Dialog() const {
        return *Get<services::GDPRSettingsController>(kDialog);
    }
    std::string ButtonLabel() const {
        return Get<ui::Text>(std::string(kPanel) + "/Ok/Label")->GetText();
    }
    static std::optional<int64_t> Stored(const char* key) {
        auto& store = os::KeyValueStore::Instance();
        if (!store.HasKey(key))
            return std::nullopt;
        return store.GetInt(key, -1);
    }
};

TEST_F(GDPRSettingsDialogTest, AConsentUserSeesTheStoredChoicesAndTheBackKeySavesTheToggles) {
    os::KeyValueStore::Instance().SetInt(GDPRService::ADVERTISING_KEY, 1);
    os::KeyValueStore::Instance().SetInt(GDPRService::SUPPORT_KEY, 1);
    StartService(true);
    core::LogCapture log;
    Click(kSettings);
    Frames(2);
    EXPECT_TRUE(log.Contains(core::LogLevel::Info, "GDPRService isGdpr: True"));
    auto& d = Dialog();
    EXPECT_EQ(ButtonLabel(), "SAVE");
    EXPECT_TRUE(d.TextDescriptionText->Object()->ActiveInHierarchy());
    ASSERT_TRUE(d.AdvertisingToggle->Object()->ActiveInHierarchy());
    ASSERT_TRUE(d.SupportAndAnalyticsToggle->Object()->ActiveInHierarchy());
    EXPECT_TRUE(d.AdvertisingToggle->IsActive());
    EXPECT_TRUE(d.SupportAndAnalyticsToggle->IsActive());
    const auto& config = settings::GlobalSettings::Instance().GetGDPRConfig();
    EXPECT_NE(d.SupportAndAnalyticsText->PlainText().find(config.SupportAndAnalyticsLinks[0].Label),
              std::string::npos);
    {
        recordingstest::SnapshotCheck snapshots;
        EXPECT_EQ(snapshots.Compare("consent/settings-consent-user.png"), "");
    }

    // A tap on the words of the advertising toggle turns it off; the back key saves.
    Tap(std::string(kPanel) + "/AdvertisingToggle/Title");
    EXPECT_FALSE(d.AdvertisingToggle->IsActive());
    events.clear();
    ui::Input::BackKey();
    Frames(8);
    EXPECT_FALSE(Active(kDialog));
    EXPECT_EQ(Stored(GDPRService::ADVERTISING_KEY), 0);
    EXPECT_EQ(Stored(GDPRService::SUPPORT_KEY), 1);
    EXPECT_EQ((GDPRService::Instance().GdprModel()), (GDPRService::GDPRModel{false, true}));
    EXPECT_EQ(Count(services::AnalyticsEvents::BACK_PRESSED), 0)
        << "the main scene's back handler ran as well";
    EXPECT_TRUE(Active("MainScene/Launchpad"));

    // Opened again, the dialog shows what was stored, without running the toggles' listeners.
    Click(kSettings);
    Frames(2);
    EXPECT_FALSE(d.AdvertisingToggle->IsActive());
    EXPECT_TRUE(d.SupportAndAnalyticsToggle->IsActive());
    Click(std::string(kPanel) + "/Ok");
    Frames(8);
    EXPECT_FALSE(Active(kDialog));
}

TEST_F(GDPRSettingsDialogTest, AnyOtherUserSeesThePurposesAndOkAndStoresNothing) {
    StartService(false);
    auto& store = os::KeyValueStore::Instance();
    store.DeleteKey(GDPRService::ADVERTISING_KEY);
    store.DeleteKey(GDPRService::SUPPORT_KEY);
    core::LogCapture log;
    Click(kSettings);
    Frames(2);
    EXPECT_TRUE(log.Contains(core::LogLevel::Info, "GDPRService isGdpr: False"));
    auto& d = Dialog();
    EXPECT_EQ(ButtonLabel(), "OK");
    EXPECT_FALSE(d.TextDescriptionText->Object()->ActiveInHierarchy());
    EXPECT_FALSE(d.AdvertisingToggle->Object()->ActiveInHierarchy());
    EXPECT_FALSE(d.SupportAndAnalyticsToggle->Object()->ActiveInHierarchy());
    EXPECT_EQ(d.AdvertisingText->PlainText().empty(), false);
    {
        recordingstest::SnapshotCheck snapshots;
        EXPECT_EQ(snapshots.Compare("consent/settings-other-user.png"), "");
    }
    Click(std::string(kPanel) + "/Ok");
    Frames(8);
    EXPECT_FALSE(Active(kDialog));
    EXPECT_FALSE(store.HasKey(GDPRService::ADVERTISING_KEY));
    EXPECT_FALSE(store.HasKey(GDPRService::SUPPORT_KEY));
}

// The panel fits what each kind of user is shown: its last shown object (the support
// toggle's words for a consent user, the support partners' links for any other) ends
// ContentGap above the buttons, and the title keeps its place below the top edge.
class GDPRSettingsPanelFitTest : public GDPRSettingsDialogTest,
                                 public ::testing::WithParamInterface<bool> {};

TEST_P(GDPRSettingsPanelFitTest, ThePanelEndsAGapBelowItsLastShownObject) {
    const bool gdprUser = GetParam();
    StartService(gdprUser);
    Click(kSettings);
    Frames(2);
    auto bounds = [this](const std::string& path) {
        return Find(std::string(kPanel) + path)->Rect().CanvasRectBounds();
    };
    const scene::Rect panel = bounds("");
    const scene::Rect last = bounds(gdprUser ? "/SupportToggle/Detail" : "/SupportLinks");
    const scene::Rect ok = bounds("/Ok");
    const scene::Rect more = bounds("/MoreSettings");
    const scene::Rect title = bounds("/Title");
    EXPECT_NEAR(last.y - (ok.y + ok.height), Dialog().ContentGap, 0.5f);
    EXPECT_NEAR(ok.y, more.y, 0.5f);
    EXPECT_NEAR(ok.y - panel.y, 56, 0.5f) << "the buttons keep their bottom margin";
    EXPECT_NEAR(panel.y + panel.height - (title.y + title.height), 56, 0.5f);
    // The panel stays inside the screen, centred where it was authored.
    EXPECT_NEAR(panel.y + panel.height / 2, 1920 / 2.0f + 80, 0.5f);
    if (!gdprUser) {
        EXPECT_LT(panel.height, 1000) << "no room kept for the hidden choices";
    }
}

INSTANTIATE_TEST_SUITE_P(BothUsers, GDPRSettingsPanelFitTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "ConsentUser" : "OtherUser"; });

TEST_F(GDPRSettingsDialogTest, MoreSettingsClosesTheDialogAndOpensTheSettingsPanel) {
    Click(kSettings);
    Frames(2);
    Click(std::string(kPanel) + "/MoreSettings");
    Frames(8);
    EXPECT_FALSE(Active(kDialog));
    EXPECT_TRUE(Active("MainScene/Settings"));
    // The settings panel closes with the back key as before.
    ui::Input::BackKey();
    Frames(2);
    EXPECT_FALSE(Active("MainScene/Settings"));
    EXPECT_TRUE(Active("MainScene/Launchpad"));
}

}  // namespace
}  // namespace screenstest
