// The main scene's screens and panels: ShowScreen with its re-activation, the back key,
// the settings panel and the once-per-installation tutorial.

#include <gtest/gtest.h>

#include "ScreensFixture.h"
#include "core/Log.h"
#include "engine/SoundEngineController.h"
#include "os/AppInfo.h"
#include "os/Browser.h"
#include "os/KeyValueStore.h"
#include "recordings/RecordsListController.h"
#include "scene/SceneManager.h"
#include "screens/BackButtonCatcher.h"
#include "screens/LaunchpadController.h"
#include "screens/MainSceneController.h"
#include "screens/PresetListController.h"
#include "screens/SettingsController.h"
#include "screens/TutorialController.h"
#include "settings/GlobalSettings.h"
#include "settings/Intent.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/Input.h"
#include "ui/Text.h"
#include "ui/Toggle.h"

namespace screenstest {
namespace {

using core::LogLevel;

// The texts of the info lines about the smooth mute, in order.
std::vector<std::string> MuteLines(const core::LogCapture& log) {
    // Keeps the order in which the lines were logged, so a caller can compare the whole vector and
    // catch a missing, doubled or swapped mute in one check.
    std::vector<std::string> out;
    // Searching backwards from position 0 can match only at the very start, so a line that has the
    // words further on is not taken.
    for (const std::string& t : log.Texts(LogLevel::Info))
        if (t.rfind("smooth mute", 0) == 0)
            out.push_back(t);
    return out;
}

// Each test starts with the main scene open on one local preset and the launchpad showing. The
// preset has to be added and published before the scene is opened with its label.
class MainSceneTest : public ScreensFixture {
  protected:
    void SetUp() override {
        ScreensFixture::SetUp();
        AddLocalPreset("t", "Test Kit", 120, StandardGrid());
        Publish("t");
        OpenMainSceneWith("t");
    }
    screens::MainSceneController& Main() { return *screens::MainSceneController::Instance(); }
    // The path must name an existing object: Find gives null for an unknown one, and the result is
    // used unchecked. An object under an inactive parent counts as not shown, even if its own flag
    // is on.
    bool Shown(const std::string& path) { return Find(path)->ActiveInHierarchy(); }
    float MasterVolume() {
        float v = -1;
        Launchpad()->GetSoundEngineController()->MasterGroup().GetVolume(&v);
        return v;
    }
};

TEST_F(MainSceneTest, ShowScreenSwitchesAmongTheFourScreens) {
    ASSERT_EQ(Main().ScreenControllers().size(), 4u);
    struct Case {
        const char* type;
        const char* shown;
    };
    // The records list comes twice, so it is reached once from the preset list and once from the
    // preferences.
    const Case cases[] = {{"PresetListController", "MainScene/PresetList"},
                          {"RecordsListController", "MainScene/RecordsList"},
                          {"LaunchpadController", "MainScene/Launchpad"},
                          {"PreferencesController", "MainScene/Preferences"},
                          {"RecordsListController", "MainScene/RecordsList"}};
    for (const Case& c : cases) {
        Main().ShowScreenNamed(c.type);
        // All four paths are looked at after each switch: for the first case PresetList must be
        // visible and the other three hidden, so a screen left open beneath the new one fails too.
        for (const char* path : {"MainScene/Launchpad", "MainScene/PresetList",
                                 "MainScene/RecordsList", "MainScene/Preferences"})
            EXPECT_EQ(Shown(path), std::string(path) == c.shown) << c.type << ": " << path;
    }
    // Each screen's X button brings the launchpad back.
    Get<recordings::RecordsListController>("MainScene/RecordsList")->OnXBtnClick();
    EXPECT_TRUE(Shown("MainScene/Launchpad"));
    Main().ShowScreenNamed("PresetListController");
    Get<ui::Button>("MainScene/PresetList/TopBar/Close")->Click();
    EXPECT_TRUE(Shown("MainScene/Launchpad"));
    Main().ShowScreenNamed("PreferencesController");
    Get<ui::Button>("MainScene/Preferences/TopBar/Close")->Click();
    EXPECT_TRUE(Shown("MainScene/Launchpad"));
}

TEST_F(MainSceneTest, HidingTheLaunchpadFadesTheSoundAndShowingItAgainRestoresIt) {
    Launchpad()->GetSoundEngineController()->PressLoop(0);
    // A second of frames at 60 per second, so the loop is running before the screen changes.
    Frames(60);
    core::LogCapture log;
    Main().ShowScreen<screens::PresetListController>();
    EXPECT_EQ(MuteLines(log), std::vector<std::string>{"smooth mute true"});
    Frames(120);  // the engine keeps ticking under the catalogue
    EXPECT_LT(MasterVolume(), 0.01f);
    // The mute lowers the master group and leaves the loop running, so the pad still counts as
    // playing while nothing is heard.
    EXPECT_EQ(Launchpad()->PlayingLoopPads().size(), 1u);
    Main().ShowScreen<screens::LaunchpadController>();
    Frames(120);
    EXPECT_GT(MasterVolume(), 0.99f);
    // Asking for the screen already shown runs its deactivation and activation again.
    log.Clear();
    Main().ShowScreen<screens::LaunchpadController>();
    // The exact pair matters: an empty list would mean the repeated request was ignored, and the
    // reverse order would leave the sound muted. No frame has run since the call, so both lines
    // come from within it.
    EXPECT_EQ(MuteLines(log), (std::vector<std::string>{"smooth mute true", "smooth mute false"}));
    EXPECT_TRUE(Shown("MainScene/Launchpad"));
}

TEST_F(MainSceneTest, UnregisteredScreenChangesNothing) {
    core::LogCapture log;
    // The settings controller belongs to a panel and is not among the four registered screens.
    Main().ShowScreen<screens::SettingsController>();
    EXPECT_TRUE(log.Contains(LogLevel::Error, "screenController not added properly"));
    EXPECT_TRUE(Shown("MainScene/Launchpad"));
    // Visibility alone could not tell an untouched launchpad from one that was hidden and shown
    // again; the second would have logged mute lines.
    EXPECT_TRUE(MuteLines(log).empty());
}

TEST_F(MainSceneTest, BackKeyClosesEveryOpenPanelThenRunsTheExitAction) {
    Main().ShowScreenNamed("PresetListController");
    Find("MainScene/Settings")->SetActive(true);
    Find("MainScene/Tutorial/FirstRecordTutorPanel")->SetActive(true);
    ui::Input::BackKey();
    // The key press takes effect in the next frame, and that one press closes both panels.
    Frame();
    EXPECT_FALSE(Shown("MainScene/Settings"));
    EXPECT_FALSE(Shown("MainScene/Tutorial/FirstRecordTutorPanel"));
    EXPECT_TRUE(Shown("MainScene/PresetList")) << "closing panels must not run the exit action";
    // A frame without a press keeps the two presses apart. With no panel left open, the second one
    // reaches the exit action.
    Frame();
    ui::Input::BackKey();
    Frame();
    EXPECT_TRUE(Shown("MainScene/Launchpad")) << "the exit action returns to the launchpad";
    EXPECT_FALSE(Shown("MainScene/PresetList"));
}

TEST_F(MainSceneTest, SettingsPanelLogsTheToggleAndOpensLinks) {
    // Reached through the consent settings dialog of the settings button.
    Get<ui::Button>("MainScene/Launchpad/TopBar/SettingsButton")->Click();
    ASSERT_TRUE(Shown("MainScene/GDPRSettings"));
    Get<ui::Button>("MainScene/GDPRSettings/Panel/MoreSettings")->Click();
    for (int i = 0; i < 8; ++i)
        Frame();
    EXPECT_FALSE(Shown("MainScene/GDPRSettings"));
    ASSERT_TRUE(Shown("MainScene/Settings"));
    auto* status = Get<ui::Text>("MainScene/Settings/Panel/Status");
    EXPECT_EQ(status->GetText(), "");
    auto* toggle = Get<ui::Toggle>("MainScene/Settings/Panel/Consent");
    auto* settings = Get<screens::SettingsController>("MainScene/Settings/Panel");
    // Both directions give the same notice, so only the log line tells them apart. Ending on true
    // leaves the toggle on.
    for (bool on : {false, true}) {
        core::LogCapture log;
        toggle->SetIsOn(on);
        EXPECT_TRUE(log.Contains(LogLevel::Info, on ? "IS on True" : "IS on False"));
        EXPECT_EQ(status->GetText(), settings->NotifaString);
    }
    // The list of opened addresses is static, so entries from earlier would break the exact
    // comparison below.
    os::Browser::ClearOpenedUrls();
    settings->OpenPPLink();
    settings->OpenCopyrightLink();
    const auto& global = settings::GlobalSettings::Instance();
    EXPECT_EQ(os::Browser::OpenedUrls(),
              (std::vector<std::string>{global.PrivacyPolicyUrl, global.CopyrightUrl}));
    Get<ui::Button>("MainScene/Settings/Panel/Close")->Click();
    EXPECT_FALSE(Shown("MainScene/Settings"));
    EXPECT_TRUE(Shown("MainScene/Launchpad"));
}

// The settings panel reads top to bottom with no empty stretch: the title, the app's name
// and version right under it, the toggle and the two links, then the panel's edge. The
// toggle's notice takes the bottom margin, inside the panel, below the last link.
TEST_F(MainSceneTest, SettingsPanelShowsTheVersionUnderTheNameAndEndsAtItsLastLink) {
    Find("MainScene/Settings")->SetActive(true);
    Frame();
    EXPECT_EQ(Get<ui::Text>("MainScene/Settings/Panel/Version")->GetText(),
              "LoopGrid " + os::AppInfo::Version());
    // The name is appended to the panel's path as it stands, so a child needs its leading slash.
    // Canvas bounds put the panel and its children in one coordinate space, which makes them
    // comparable.
    auto bounds = [this](const std::string& name) {
        return Find("MainScene/Settings/Panel" + name)->Rect().CanvasRectBounds();
    };
    const scene::Rect panel = bounds("");
    const char* stack[] = {"/Title",       "/Version",       "/Consent",
                           "/Preferences", "/PrivacyPolicy", "/Copyright"};
    for (size_t i = 1; i < std::size(stack); ++i) {
        SCOPED_TRACE(stack[i]);
        const scene::Rect above = bounds(stack[i - 1]);
        const scene::Rect below = bounds(stack[i]);
        // Y grows upwards and a rectangle's y is its lower edge. With the upper item at y 300 and
        // the lower one at y 250 with height 40, the gap is 300 - 290 = 10; a height of 60 would
        // give -10, an overlap.
        const float gap = above.y - (below.y + below.height);
        EXPECT_GE(gap, 0.0f);
        EXPECT_LE(gap, 40.0f);
    }
    const scene::Rect last = bounds("/Copyright");
    EXPECT_LE(last.y - panel.y, 80.0f) << "the panel ends below its last link";
    // The notice is empty until the toggle changes, so it is switched here to check the place of a
    // text that is really there.
    Get<ui::Toggle>("MainScene/Settings/Panel/Consent")->SetIsOn(false);
    const scene::Rect status = bounds("/Status");
    EXPECT_FALSE(Get<ui::Text>("MainScene/Settings/Panel/Status")->GetText().empty());
    EXPECT_GE(status.y, panel.y);
    EXPECT_LE(status.y + status.height, last.y);
    Find("MainScene/Settings")->SetActive(false);
}

TEST_F(MainSceneTest, ScreenTitlesMatchTheButtonsThatOpenThem) {
    struct Case {
        const char* button;
        const char* title;
    };
    const Case cases[] = {
        {"MainScene/Launchpad/TopBar/PresetsButton/Label", "MainScene/PresetList/TopBar/Title"},
        {"MainScene/Launchpad/TopBar/RecordsButton/Label", "MainScene/RecordsList/TopBar/Title"},
        {"MainScene/Settings/Panel/Preferences/Label", "MainScene/Preferences/TopBar/Title"},
    };
    for (const Case& c : cases) {
        // Labels and titles are read without opening their screens, as Get also reaches objects
        // that are inactive.
        std::string label = Get<ui::Text>(c.button)->GetText();
        std::string title = Get<ui::Text>(c.title)->GetText();
        // Both texts are lowered in place, so "Records" on a button matches "RECORDS" in a title.
        // The cast to unsigned char is needed because tolower is undefined for negative values,
        // which bytes outside ASCII can be.
        for (auto* t : {&label, &title})
            for (char& ch : *t)
                ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_EQ(label, title) << c.title;
    }
}

TEST_F(MainSceneTest, TutorialIsShownOncePerInstallation) {
    auto* tutor = screens::TutorialController::Instance();
    ASSERT_NE(tutor, nullptr);
    // The mark outlives a single test, so one left by an earlier run would keep the tutorial from
    // showing.
    os::KeyValueStore::Instance().DeleteKey(tutor->TutorKey());
    // The literal pins the stored key: under another key the existing marks would not be found,
    // and the tutorial would show again.
    EXPECT_EQ(tutor->TutorKey(), "TUTOR_scene::SceneObject");
    auto* overlay = Get<ui::Image>("MainScene/Tutorial");
    EXPECT_FALSE(overlay->Enabled());
    tutor->ShowFirstRecordTutorIfNeeded();
    EXPECT_TRUE(Shown("MainScene/Tutorial/FirstRecordTutorPanel"));
    EXPECT_TRUE(overlay->Enabled());
    // The mark is written on showing, before any tap, so a tutorial cut short by closing the app
    // still counts as shown.
    EXPECT_TRUE(os::KeyValueStore::Instance().HasKey(tutor->TutorKey()));
    // Half a second covers several looks of the wait, so a panel that closed by itself would be
    // noticed.
    Frames(30);
    EXPECT_TRUE(Shown("MainScene/Tutorial/FirstRecordTutorPanel")) << "waits for a tap";
    Get<ui::Button>("MainScene/Tutorial/FirstRecordTutorPanel")->Click();
    // Eight frames are about 133 ms, enough for one look.
    Frames(8);  // the wait looks every 100 ms
    EXPECT_FALSE(Shown("MainScene/Tutorial/FirstRecordTutorPanel"));
    EXPECT_FALSE(overlay->Enabled());
    tutor->ShowFirstRecordTutorIfNeeded();
    Frame();
    EXPECT_FALSE(Shown("MainScene/Tutorial/FirstRecordTutorPanel"));
    EXPECT_FALSE(overlay->Enabled());
}

TEST_F(MainSceneTest, TutorialClosedByTheBackKeyEndsTheWait) {
    auto* tutor = screens::TutorialController::Instance();
    os::KeyValueStore::Instance().DeleteKey(tutor->TutorKey());
    tutor->ShowFirstRecordTutorIfNeeded();
    ui::Input::BackKey();
    Frames(8);
    // The wait must also notice a panel closed without its button; otherwise it would go on and
    // keep the overlay enabled.
    EXPECT_FALSE(tutor->IsShowing());
    EXPECT_FALSE(Get<ui::Image>("MainScene/Tutorial")->Enabled()) << "the overlay would block taps";
}

// Leaves out the set-up that opens the main scene, because these tests check what happens on
// entering it.
class MainSceneEntryTest : public ScreensFixture {};

TEST_F(MainSceneEntryTest, WithoutIntentTheLoadingSceneOpens) {
    AddLocalPreset("t", "Test Kit", 120, StandardGrid());
    Publish("t", /*isDebug=*/false);
    scene::SceneManager::Instance().OpenScene("MainScene");
    ASSERT_TRUE(FramesUntil([] {
        return scene::SceneManager::Instance().ActiveScene().Name() == "PresetLoadingScene";
    }));
    // The main scene's objects must be gone, not merely hidden: Find would still return a hidden
    // one.
    EXPECT_EQ(Find("MainScene"), nullptr);
}

TEST_F(MainSceneEntryTest, DebugModeUsesTheDebugPreset) {
    AddLocalPreset("t", "Debug Kit", 100, StandardGrid());
    Publish("t", /*isDebug=*/true);
    scene::SceneManager::Instance().OpenScene("MainScene");
    // The engine controller stays null until the preset is in place, so the tempo can be read only
    // after this wait.
    ASSERT_TRUE(FramesUntil([&] { return Launchpad()->GetSoundEngineController() != nullptr; }));
    // The tempo of 100 was given to the debug preset above and differs from the 120 used by the
    // other tests.
    EXPECT_EQ(Launchpad()->GetSoundEngineController()->Bpm(), 100);
}

}  // namespace
}  // namespace screenstest
