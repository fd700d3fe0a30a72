// The launchpad's top bar in the real main scene: the catalogue, records-list and
// settings buttons (refused while recording, the first two still logged), the settings
// panel opened with the sound muted, the tap counter on the tempo label, and the
// catalogue's close button stopping the playback of a recording.

#include <gtest/gtest.h>

#include <functional>

#include "LaunchpadFlowsFixture.h"
#include "Mp3Fixture.h"
#include "core/Async.h"
#include "core/Log.h"
#include "engine/SoundEngineController.h"
#include "recordings/AudioPlayerService.h"
#include "recordings/RecordsListTools.h"
#include "screens/LaunchpadController.h"
#include "services/AnalyticsEvents.h"
#include "ui/Image.h"
#include "ui/Input.h"

namespace screenstest {
namespace {

using core::LogLevel;
using services::AnalyticsEvents;

constexpr const char* kTempo = "MainScene/Launchpad/TopBar/Tempo";

// Each test starts with the main scene open on the "trap" preset and nothing playing, so a test
// that needs sound presses a loop itself.
class TopBarTest : public LaunchpadFlowsFixture {
  protected:
    void SetUp() override {
        LaunchpadFlowsFixture::SetUp();
        OpenMainScene();
    }
    float MasterVolume() {
        float v = -1;
        Engine().MasterGroup().GetVolume(&v);
        return v;
    }
    // Only the launchpad is shown: no other screen, no panel.
    bool OnlyTheLaunchpad() const {
        // Checking every other screen as well as the launchpad catches a panel that opens over it,
        // since the launchpad stays active under the consent dialog.
        return Active("MainScene/Launchpad") && !Active("MainScene/PresetList") &&
               !Active("MainScene/RecordsList") && !Active("MainScene/Settings") &&
               !Active("MainScene/GDPRSettings");
    }
};

// One table serves two passes: first each button is clicked during a recording and must change
// nothing on screen, then the same buttons are clicked after it and must open and close their
// screens.
TEST_F(TopBarTest, NavigationIsRefusedWhileRecordingAndTheButtonsStillLog) {
    struct Case {
        const char* button;
        const char* event;  // null: nothing is sent
        const char* opens;
        const char* close;
    };
    const Case cases[] = {
        {kKits, AnalyticsEvents::LAUNCHPAD_PRESET_MANAGER_BTN_PRESSED, "MainScene/PresetList",
         "MainScene/PresetList/TopBar/Close"},
        {kRecords, AnalyticsEvents::LAUNCHPAD_RECORDS_LIST_BTN_PRESSED, "MainScene/RecordsList",
         "MainScene/RecordsList/TopBar/Close"},
        {kSettings, nullptr, "MainScene/GDPRSettings", "MainScene/GDPRSettings/Panel/Ok"},
    };
    // A loop runs before the recording starts, so the volume check below is made with the engine
    // in use.
    Engine().PressLoop(0);
    Frames(30);
    Record(0.5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        // Dropping earlier events, RECORD_START among them, lets the size check count just what
        // this click sends.
        events.clear();
        Click(c.button);
        // Twelve frames are 200 ms, time enough for a screen or a mute that starts late to show
        // itself.
        Frames(12);
        EXPECT_TRUE(OnlyTheLaunchpad());
        EXPECT_GT(MasterVolume(), 0.99f) << "the sound was muted";
        // The catalogue and records buttons send one event even when refused; the settings button
        // has a null event and must send none.
        if (c.event) {
            ASSERT_EQ(events.size(), 1u);
            EXPECT_EQ(events[0].name, c.event);
        } else {
            EXPECT_TRUE(events.empty());
        }
    }
    EXPECT_TRUE(Launchpad()->IsRecording()) << "a refused button stopped the recording";

    // After the recording the same buttons go where they lead.
    Click(kRecordButton);
    // Cancelling is possible once the naming panel is up, and the dialog has to be gone before the
    // top bar is tried again.
    WaitForNaming();
    Click(std::string(kNaming) + "/Cancel");
    Frames(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        Click(c.button);
        EXPECT_TRUE(Active(c.opens));
        Click(c.close);
        Frames(8);  // the consent dialog closes at its next 100 ms check
        EXPECT_TRUE(OnlyTheLaunchpad());
    }
}

TEST_F(TopBarTest, TheCatalogueButtonLogsThePresetsLabel) {
    Click(kKits);
    ASSERT_EQ(Count(AnalyticsEvents::LAUNCHPAD_PRESET_MANAGER_BTN_PRESSED), 1);
    for (const Event& e : events)
        if (e.name == AnalyticsEvents::LAUNCHPAD_PRESET_MANAGER_BTN_PRESSED) {
            // The parameter carries the lower-case "trap", the first argument given to
            // AddLocalPreset, and not the display name "Trap".
            EXPECT_EQ(e.parameters, (services::AnalyticsParameters{{"preset", "trap"}}));
        }
}

// Runs the dialog twice, closed once by its button and once by the back key. The second round also
// shows that the volume came back fully after the first.
TEST_F(TopBarTest, TheConsentSettingsDialogMutesTheSoundUntilItCloses) {
    struct Case {
        const char* closedBy;
        std::function<void()> close;
    };
    const Case cases[] = {
        {"its button", [this] { Click("MainScene/GDPRSettings/Panel/Ok"); }},
        {"the back key", [] { ui::Input::BackKey(); }},
    };
    Engine().PressLoop(0);
    Frames(60);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.closedBy);
        events.clear();
        Click(kSettings);
        EXPECT_TRUE(Active("MainScene/GDPRSettings"));
        // Two seconds let the volume settle before it is read, both here after opening and below
        // after closing.
        Frames(120);
        EXPECT_LT(MasterVolume(), 0.01f);
        EXPECT_TRUE(Active("MainScene/Launchpad")) << "the dialog lies over the launchpad";
        EXPECT_TRUE(events.empty()) << "the settings flow sends nothing";
        c.close();
        // Eight frames are about 133 ms, enough to cover one 100 ms check of the dialog.
        Frames(8);
        EXPECT_FALSE(Active("MainScene/GDPRSettings"));
        EXPECT_TRUE(events.empty()) << "the back key went to another handler too";
        Frames(120);
        EXPECT_GT(MasterVolume(), 0.99f);
    }
}

// Thirty taps cover two full rounds, so the counter is shown to go on after its first hit. The
// expected total is tap / 15 in whole numbers: 0 up to tap 14, 1 from tap 15 to 29, and 2 at tap
// 30.
TEST_F(TopBarTest, EveryFifteenthTapOnTheTempoTestsErrorReporting) {
    auto* lamp = Get<ui::Image>("MainScene/Launchpad/TopBar/Tempo/BeatLamp");
    const gfx::Color before = lamp->GetColor();
    const gfx::Color magenta{1, 0, 1, 1};
    // The count of reported errors is global to the process, so the test compares against its
    // value at the start.
    const int unhandled = core::UnhandledErrors::ReportedCount();
    core::LogCapture log;
    for (int tap = 1; tap <= 30; ++tap) {
        SCOPED_TRACE("tap " + std::to_string(tap));
        Click(kTempo);
        const bool test = tap % 15 == 0;
        EXPECT_EQ(core::UnhandledErrors::ReportedCount(), unhandled + tap / 15);
        EXPECT_EQ(Count(AnalyticsEvents::TEST), tap / 15);
        EXPECT_TRUE(Near(lamp->GetColor(), test ? magenta : before));
        if (test) {
            EXPECT_EQ(log.Count(LogLevel::Error, "unhandled error: TEST exception"), tap / 15);
            // The lamp is put back by hand, since the next tap expects the earlier colour again.
            lamp->SetColor(before);
        }
        Frame();
    }
    for (const Event& e : events)
        if (e.name == AnalyticsEvents::TEST) {
            ASSERT_EQ(e.parameters.size(), 2u);
            EXPECT_EQ(e.parameters[0].first, "version");
            EXPECT_EQ(e.parameters[1].first, "id");
        }
    // The app goes on: the engine ticks and the pads play.
    Engine().PressLoop(0);
    // An error raised in a click handler must not stop the frame loop, so a loop pressed
    // afterwards still has to start within a second.
    EXPECT_TRUE(FramesUntil([&] { return Engine().LoopsStarted(); }, 60));
}

// Plays a recording through the shared player, then opens and closes the catalogue. Playback must
// survive the opening and end with the closing.
TEST_F(TopBarTest, TheCataloguesCloseButtonStopsThePlaybackOfARecording) {
    const std::string file = recordings::RecordsListTools::GetAbsFilenameForRecord("Loop");
    recordingstest::WriteMp3(file, {3.0});
    auto& player = recordings::AudioPlayerService::Instance();
    core::Task<void> loading = player.LoadAudio(file, {});
    // Loading finishes over several frames, so the task is held and polled before Play is called.
    ASSERT_TRUE(FramesUntil([&] { return loading.IsDone(); }));
    ASSERT_EQ(player.LoadedFilename(), file);
    player.Play();
    Frames(60);
    ASSERT_TRUE(player.IsPlaying());
    Click(kKits);
    Frames(10);
    EXPECT_TRUE(player.IsPlaying()) << "opening the catalogue is not what stops it";
    Click("MainScene/PresetList/TopBar/Close");
    Frames(2);
    EXPECT_FALSE(player.IsPlaying());
    // A position of zero tells a stop from a pause, which would keep the place reached after more
    // than a second of playing.
    EXPECT_EQ(player.GetPositionSeconds(), 0.0f);
    EXPECT_TRUE(Active("MainScene/Launchpad"));
}

}  // namespace
}  // namespace screenstest
