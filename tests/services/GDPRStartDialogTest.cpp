// The consent start dialog as authored in the start-up scene: confirmation, the OK
// button's colour, the partner links and its two pages against reference snapshots.

#include <gtest/gtest.h>

#include "ConsentFixture.h"
#include "SnapshotCheck.h"
#include "core/Log.h"
#include "framework/Wait.h"
#include "os/Browser.h"
#include "scene/PointerEvent.h"
#include "scene/SceneManager.h"
#include "services/GDPRLinkText.h"
#include "settings/GlobalSettings.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/Text.h"

namespace consenttest {
namespace {

using services::GDPRService;
using Model = GDPRService::GDPRModel;

// Opens the dialog directly, so a test holds the task with the user's choices and can see whether
// OK has completed it.
class GDPRStartDialogTest : public ConsentFixture {
  protected:
    // Shows the dialog with the app's authored link lists, as the service does.
    core::Task<Model> Show() {
        // The service keeps the config Initialize was given; a stored verdict makes the
        // start-up pass without a dialog, so only the config is set here.
        Store(GDPRService::IS_GDPR_USER_KEY, 1);
        Store(GDPRService::PP_ACCEPTED_KEY, 1);
        auto init =
            Service().Initialize(Dialog(), settings::GlobalSettings::Instance().GetGDPRConfig());
        // No frame has run, so this also proves that start-up did not open the dialog by itself;
        // otherwise the `ShowDialog` call below would be a second one.
        EXPECT_TRUE(init.IsDone());
        auto shown = Dialog().ShowDialog();
        // Gives the scene two frames to bring the dialog up before a test touches it.
        Frames(2);
        EXPECT_TRUE(DialogShown());
        return shown;
    }
    // The toggle changes on pointer down, so no matching release is needed.
    static void Press(widgets::MyImageToggleButton* toggle) {
        toggle->OnPointerDown(scene::PointerEvent{});
    }
    // Colours are the result of a float fade, so they are compared with a small tolerance on all
    // four channels.
    static bool Near(const gfx::Color& a, const gfx::Color& b) {
        return std::abs(a.r - b.r) < 1e-3f && std::abs(a.g - b.g) < 1e-3f &&
               std::abs(a.b - b.b) < 1e-3f && std::abs(a.a - b.a) < 1e-3f;
    }
    static bool Active(const char* path) {
        auto* o = scene::SceneManager::Instance().FindObject(path);
        // A path that finds no object counts as not active.
        return o && o->ActiveInHierarchy();
    }
};

TEST_F(GDPRStartDialogTest, BothPagesAreHiddenUntilTheDialogIsShown) {
    EXPECT_FALSE(Active(kMainPanel));
    EXPECT_FALSE(Active(kPurposesPanel));
    EXPECT_FALSE(Dialog().PPToggle->IsActive());
    EXPECT_FALSE(Dialog().AdvToggle->IsActive());
    EXPECT_FALSE(Dialog().SupportToggle->IsActive());
}

// The privacy-policy toggle is the gate; the two purposes are free choices, and leaving both off
// is a valid answer.
TEST_F(GDPRStartDialogTest, OkIsRefusedUntilThePrivacyPolicyIsAccepted) {
    struct Case {
        const char* what;
        bool advertising, support;
    };
    for (Case c : {Case{"untouched purposes", false, false}, Case{"advertising only", true, false},
                   Case{"both", true, true}}) {
        SCOPED_TRACE(c.what);
        auto& d = Dialog();
        // An earlier case leaves this toggle on after confirming, which would let the first OK
        // through.
        if (d.PPToggle->IsActive())
            Press(d.PPToggle.Get());
        auto shown = Show();
        // A press flips the toggle, so it is sent only where the present state differs from the
        // wanted one. That keeps a case independent of what the one before it left.
        if (c.advertising != d.AdvToggle->IsActive())
            Press(d.AdvToggle.Get());
        if (c.support != d.SupportToggle->IsActive())
            Press(d.SupportToggle.Get());
        d.OkButton->Click();
        // Long enough for a wrongly accepted OK to close the dialog: the accepted one further down
        // gets just 8 frames.
        Frames(30);
        EXPECT_FALSE(shown.IsDone()) << "OK confirmed without the privacy policy";
        EXPECT_TRUE(DialogShown());
        Press(d.PPToggle.Get());
        d.OkButton->Click();
        Frames(8);
        ASSERT_TRUE(shown.IsDone());
        EXPECT_EQ(shown.Result(), (Model{c.advertising, c.support}));
        EXPECT_FALSE(Active(kMainPanel));
        EXPECT_FALSE(Active(kPurposesPanel));
    }
}

TEST_F(GDPRStartDialogTest, TheOkButtonsColourFollowsThePrivacyPolicyToggleOverOneSecond) {
    auto& d = Dialog();
    auto shown = Show();
    auto* image = d.OkButton->Object()->GetComponent<ui::Image>();
    // The fade needs a known starting point: with the policy not accepted the button has its
    // inactive colour.
    ASSERT_TRUE(Near(image->GetColor(), d.OkButtonInctiveColor));
    Press(d.PPToggle.Get());
    // Thirty frames are half a second at 60 frames a second, so the colour must lie strictly
    // between the two ends.
    Frames(30);  // half-way
    EXPECT_FALSE(Near(image->GetColor(), d.OkButtonActiveColor));
    EXPECT_FALSE(Near(image->GetColor(), d.OkButtonInctiveColor));
    // Makes 62 frames in all: the full second plus two frames to spare.
    Frames(32);
    EXPECT_TRUE(Near(image->GetColor(), d.OkButtonActiveColor));
    Press(d.PPToggle.Get());
    Frames(62);
    EXPECT_TRUE(Near(image->GetColor(), d.OkButtonInctiveColor));
}

TEST_F(GDPRStartDialogTest, LinkLinesListTheActiveLinksInOrder) {
    using settings::Link;
    // The inactive link is skipped without leaving a blank line, and the last line ends in a
    // newline as well.
    EXPECT_EQ(services::GDPRLinkText::Lines({{"One", "https://one.example", true},
                                             {"Two", "https://two.example", false},
                                             {"Three", "https://three.example", true}}),
              "<link=\"https://one.example\">One</link>\n"
              "<link=\"https://three.example\">Three</link>\n");
    EXPECT_EQ(services::GDPRLinkText::Lines({{"Two", "https://two.example", false}}), "");
    EXPECT_EQ(services::GDPRLinkText::Lines({}), "");
}

TEST_F(GDPRStartDialogTest, WithoutTheServicesConfigTheLinksAreLeftAndTheErrorLogged) {
    core::LogCapture log;
    // `Initialize` has not been called, so the service has no config to take links from. The
    // dialog opens all the same, with its link text empty.
    auto shown = Dialog().ShowDialog();
    EXPECT_TRUE(log.Contains(core::LogLevel::Error, "GDPRService is not initialized yet"));
    EXPECT_EQ(Dialog().AdvertisingText->GetText(), "");
    EXPECT_TRUE(DialogShown());
}

TEST_F(GDPRStartDialogTest, ThePagesAndLinksLookAsTheReferences) {
    // Keeps the link from opening a real browser; the address is recorded instead and can be
    // compared below.
    os::Browser::SetHeadless(true);
    os::Browser::ClearOpenedUrls();
    recordingstest::SnapshotCheck snapshots;
    auto& d = Dialog();
    auto shown = Show();
    const auto& config = settings::GlobalSettings::Instance().GetGDPRConfig();
    EXPECT_EQ(d.AdvertisingText->GetText(), services::GDPRLinkText::Lines(config.AdvertisingLinks));
    // The main page is compared with advertising switched on, so the reference image depends on
    // this press.
    Press(d.AdvToggle.Get());
    EXPECT_EQ(snapshots.Compare("consent/start-main.png"), "");

    d.OpenPPLink();
    EXPECT_EQ(os::Browser::OpenedUrls(),
              std::vector<std::string>{settings::GlobalSettings::Instance().PrivacyPolicyUrl});

    d.ShowPurposesPanel();
    // The page change is given two frames to settle before the panels and the snapshot are
    // checked.
    Frames(2);
    EXPECT_FALSE(Active(kMainPanel));
    EXPECT_TRUE(Active(kPurposesPanel));
    EXPECT_EQ(snapshots.Compare("consent/start-purposes.png"), "");
    d.ShowMainPanel();
    Frames(2);
    EXPECT_TRUE(Active(kMainPanel));
    EXPECT_FALSE(Active(kPurposesPanel));
    // The list of opened addresses is static and would otherwise be seen by later tests.
    os::Browser::ClearOpenedUrls();
}

}  // namespace
}  // namespace consenttest
