// The launchpad's recording flow in the real main scene: the record button's start (greying
// the navigation), the stop (every sound stopped before the save dialog opens, the
// controls faded back, the file complete when the dialog names it, the flow's
// breadcrumbs), a start or a finish that fails on storage, the first-recording tutorial,
// the record key, and a start-up that ends early.

#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "LaunchpadFlowsFixture.h"
#include "codec/Mp3Decoder.h"
#include "core/Async.h"
#include "core/Log.h"
#include "engine/SoundEngineController.h"
#include "os/KeyValueStore.h"
#include "recordings/RecordButtonAndTimer.h"
#include "recordings/RecordFileOps.h"
#include "recordings/RecordSaveDialogController.h"
#include "recordings/RecordsListTools.h"
#include "scene/SceneManager.h"
#include "screens/LaunchpadController.h"
#include "screens/TutorialController.h"
#include "services/AnalyticsEvents.h"
#include "settings/CommonTools.h"
#include "settings/GlobalSettings.h"
#include "ui/Button.h"
#include "ui/ColorConvert.h"
#include "ui/Image.h"
#include "ui/Input.h"
#include "ui/InputField.h"
#include "ui/Text.h"

namespace fs = std::filesystem;

namespace screenstest {
namespace {

using core::LogLevel;
using engine::LoopState;
using recordings::RecordsListTools;
using services::AnalyticsEvents;

constexpr const char* kError = "MainScene/Launchpad/Transport/RecordSlot/Error";
constexpr const char* kStatus = "MainScene/Launchpad/Transport/RecordSlot/Status";
constexpr const char* kTimer = "MainScene/Launchpad/Transport/RecordSlot/Timer";
constexpr const char* kTutorial = "MainScene/Tutorial/FirstRecordTutorPanel";

// Covers a take from the button press to the end of the save flow. The helpers read the visible
// state, such as colours and texts, and compare it with the global settings or with the button's
// own colours.
class RecordFlowTest : public LaunchpadFlowsFixture {
  protected:
    void SetUp() override {
        LaunchpadFlowsFixture::SetUp();
        OpenMainScene();
    }
    gfx::Color Normal() const { return ToColor(settings::GlobalSettings::Instance().NormalColor); }
    gfx::Color Disabled() const {
        return ToColor(settings::GlobalSettings::Instance().DisabledColor);
    }
    bool AllGreyed(const gfx::Color& c) const {
        auto colors = GreyedColors();
        // An empty list is refused first, because all_of is true for an empty range and would pass
        // with no controls at all.
        return !colors.empty() && std::all_of(colors.begin(), colors.end(),
                                              [&](const gfx::Color& x) { return Near(x, c); });
    }
    // The recording icon's colour (the first image on RecIcon).
    gfx::Color IconColor() const {
        return RecordButton().RecIcon->GetComponentInChildren<ui::Image>()->GetColor();
    }
    std::string ErrorText() const { return Get<ui::Text>(kError)->GetText(); }
    // The launchpad, its button and the engine each report their own recording state, so a failed
    // or cancelled start has to leave all three clear.
    bool NothingRecords() const {
        return !Launchpad()->IsRecording() && !RecordButton().IsRecording() &&
               !engine::SoundEngineController::IsRecording();
    }
    // Stops the running recording and cancels the save dialog once it names the take.
    void StopAndCancel() {
        Click(kRecordButton);
        WaitForNaming();
        Click(std::string(kNaming) + "/Cancel");
        // The panel closing is not the end of the flow; waiting for the task keeps a following
        // recording from overlapping the previous one.
        ASSERT_TRUE(FramesUntil([this] { return Launchpad()->RecordFinishedTask().IsDone(); }, 30));
    }
};

// Follows one long take from start to finish, with loops and a one-shot sounding at the moment of
// the stop. The order within the stopping click matters: sounds first, then the dialog.
TEST_F(RecordFlowTest, StoppingStopsEverySoundBeforeTheDialogAndFadesTheControlsBack) {
    auto& engine = Engine();
    ASSERT_GE(GreyedColors().size(), 3u) << "the navigation and settings buttons are greyed";
    EXPECT_TRUE(AllGreyed(Normal()));
    engine.PressLoop(0);
    engine.PressLoop(12);
    // Loop 12 must really be playing, or there would be no change to STOPPED to observe later. The
    // limit of 300 frames is five seconds.
    ASSERT_TRUE(FramesUntil([&] { return engine.GetLoopStateOf(12) == LoopState::PLAYING; }, 300));

    const double startedAt = Now();
    Record(0.5);
    EXPECT_EQ(Count(AnalyticsEvents::RECORD_START), 1);
    EXPECT_TRUE(engine::SoundEngineController::IsRecording());
    // Record(0.5) has run 30 frames, half of the fade, so the controls cannot have reached the
    // disabled colour yet.
    EXPECT_FALSE(AllGreyed(Disabled())) << "the fade takes a second";
    // With these 31 frames the fade has had 61, one more than its full second.
    Frames(31);
    EXPECT_TRUE(AllGreyed(Disabled()));
    Frames(60);

    // Whether the save dialog was already visible when each loop stopped.
    std::vector<bool> dialogShownAtStop;
    // The handler notes the dialog's state at the very moment of each stop, which could not be
    // recovered after the click returns.
    auto token = engine.OnLoopStateChanged.Subscribe([&](int, LoopState state) {
        if (state == LoopState::STOPPED)
            dialogShownAtStop.push_back(Active(kDialog));
    });
    // The one-shot is started one frame before the stop and confirmed as playing, so its silence
    // afterwards is due to the stop and not to its own end.
    engine.PressOneshot(4);
    Frame();
    bool oneshotPlaying = false;
    engine.VoiceOf(4).IsPlaying(&oneshotPlaying);
    ASSERT_TRUE(oneshotPlaying);
    const std::string lastDisplay = Get<ui::Text>(kTimer)->GetText();
    const double stoppedAt = Now();
    core::LogCapture log;
    Click(kRecordButton);
    // The handler captures a local vector, so it is removed as soon as the click has produced its
    // stops.
    engine.OnLoopStateChanged.Unsubscribe(token);

    EXPECT_FALSE(Launchpad()->IsRecording());
    EXPECT_EQ(Count(AnalyticsEvents::RECORD_STOP), 1);
    // Without a recorded stop, none_of would pass on an empty list and prove nothing.
    ASSERT_FALSE(dialogShownAtStop.empty());
    EXPECT_TRUE(std::none_of(dialogShownAtStop.begin(), dialogShownAtStop.end(), [](bool shown) {
        return shown;
    })) << "a loop stopped after the save dialog had opened";
    // Of every six slots this takes the first four: slots 0 and 12 give remainder 0 and are loops,
    // while slot 4 gives 4 and is the one-shot checked separately below.
    for (int id = 0; id < screens::LaunchpadController::kSlots; ++id)
        if (id % 6 < 4) {
            EXPECT_EQ(engine.GetLoopStateOf(id), LoopState::STOPPED) << id;
        }
    engine.VoiceOf(4).IsPlaying(&oneshotPlaying);
    EXPECT_FALSE(oneshotPlaying) << "the one-shot still plays";
    EXPECT_TRUE(Active(kWaiting));
    EXPECT_FALSE(Active(kNaming));
    // The first breadcrumb is logged inside the click, the second only after later frames, once
    // the file is complete.
    EXPECT_TRUE(log.Contains(LogLevel::Info, "record_finish: 1"));
    EXPECT_FALSE(log.Contains(LogLevel::Info, "record_finish: 2"));

    // The controls fade back over one second.
    Frames(30);
    // Halfway through the fade the red channel must lie clearly between both ends; the margin of
    // 0.05 rules out a control that jumped or did not move. One control is enough here, as all of
    // them are checked at the end.
    const gfx::Color half = GreyedColors().front();
    EXPECT_GT(half.r, Disabled().r + 0.05f);
    EXPECT_LT(half.r, Normal().r - 0.05f);
    Frames(31);
    EXPECT_TRUE(AllGreyed(Normal()));

    // The dialog names the take once the file is complete: it lasts as long as the
    // recording ran, which the timer showed last.
    WaitForNaming();
    EXPECT_TRUE(log.Contains(LogLevel::Info, "record_finish: 2"));
    const codec::PcmBuffer take =
        codec::DecodeMp3File(RecordsListTools::GetTempRecordAbsFilename());
    // The decoded length is sample frames over sample rate. The take ran for 30 + 31 + 60 + 1 =
    // 122 frames, about 2.03 seconds, and the tolerance of 0.05 allows three frames either way.
    const double seconds = double(take.Frames()) / take.sampleRate;
    EXPECT_NEAR(seconds, stoppedAt - startedAt, 0.05) << "the timer showed " << lastDisplay;
    Click(std::string(kNaming) + "/Cancel");
}

// With a count-in the button shows its own look until the take starts; a second press
// during it cancels: no take, no dialog, the loops play on.
TEST_F(RecordFlowTest, ACountInHasItsLookAndASecondPressCancelsIt) {
    auto& engine = Engine();
    engine::TimingOptions timing;
    timing.countIn = true;
    engine.SetTimingOptions(timing);
    engine.PressLoop(0);
    ASSERT_TRUE(FramesUntil([&] { return engine.GetLoopStateOf(0) == LoopState::PLAYING; }, 300));
    const gfx::Color countIn = ui::ToGfx(RecordButton().CountInColor);
    const gfx::Color active = ui::ToGfx(RecordButton().ActiveColor);
    // The cancelled round comes first, so that the RECORD_STOP count of zero and the absent temp
    // file are checked before any take has been made.
    for (const bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancelled" : "counted in");
        Click(kRecordButton);
        Frame();
        ASSERT_TRUE(engine.IsCountingIn());
        EXPECT_TRUE(Near(IconColor(), countIn));
        Frames(30);
        // Half a second into the count-in the timer still reads zero, since it measures the take
        // and not the wait.
        EXPECT_EQ(Get<ui::Text>(kTimer)->GetText(), "00:00:00");
        if (cancel) {
            Click(kRecordButton);
            Frame();
            // Cancelling has to clear the engine's wait too, or the take would still start at the
            // bar line with the button already idle.
            EXPECT_FALSE(engine.IsWaitingForTake());
            EXPECT_TRUE(NothingRecords());
            EXPECT_FALSE(Active(kDialog));
            EXPECT_EQ(Count(AnalyticsEvents::RECORD_STOP), 0);
            EXPECT_EQ(engine.GetLoopStateOf(0), LoopState::PLAYING);
            EXPECT_FALSE(fs::exists(RecordsListTools::GetTempRecordAbsFilename()));
            EXPECT_TRUE(Launchpad()->RecordFinishedTask().IsDone());
            continue;
        }
        // One to two bars of 2 s at 120 BPM, then the take and its timer.
        ASSERT_TRUE(FramesUntil([&] { return !engine.IsWaitingForTake(); }, 300));
        Frame();
        EXPECT_TRUE(engine::SoundEngineController::IsRecording());
        EXPECT_TRUE(Near(IconColor(), active));
        Frames(60);
        // From the take's start (the engine's tick and the button's update of that frame
        // run in either order), not from the press.
        EXPECT_EQ(Get<ui::Text>(kTimer)->GetText().substr(0, 5), "00:01");
        // The second round ends as a normal take, which needs the save dialog dismissed.
        StopAndCancel();
    }
}

// A bar-locked take, stopped, plays on to its bar line; the loops stop once it has ended.
TEST_F(RecordFlowTest, ABarLockedTakePlaysOnToItsBarLineBeforeTheLoopsStop) {
    auto& engine = Engine();
    engine::TimingOptions timing;
    timing.barLockedRecording = true;
    engine.SetTimingOptions(timing);
    engine.PressLoop(0);
    ASSERT_TRUE(FramesUntil([&] { return engine.GetLoopStateOf(0) == LoopState::PLAYING; }, 300));
    Frames(20);
    // Zero seconds only presses the button; the launchpad already counts as recording while the
    // engine waits for the bar.
    Record(0);
    ASSERT_TRUE(FramesUntil([&] { return !engine.IsWaitingForTake(); }, 300));
    // Fifty frames are about 0.83 s of a two-second bar, so the stop comes in mid-bar and a
    // remainder has to play out.
    Frames(50);
    Click(kRecordButton);
    // The click asks for the end, but the take and its loop go on until the bar line.
    EXPECT_TRUE(engine::SoundEngineController::IsTakeEnding());
    EXPECT_EQ(engine.GetLoopStateOf(0), LoopState::PLAYING) << "the take's last bar plays out";
    ASSERT_TRUE(FramesUntil([] { return !engine::SoundEngineController::IsTakeEnding(); }, 300));
    // Once the take has ended the loops get only five frames to stop, which ties their stop to the
    // end of the take.
    ASSERT_TRUE(FramesUntil([&] { return engine.GetLoopStateOf(0) == LoopState::STOPPED; }, 5));
    WaitForNaming();
    const auto counts = engine::SoundEngineController::GetRecordCounts();
    // At 120 BPM a bar of four beats lasts 2 s, and 96000 frames per bar means 48000 a second. A
    // take of two bars would count 192000 and leave no remainder.
    EXPECT_EQ(counts.framesMixed % 96000, 0u) << "whole bars of 2 s";
    // Zero is also a multiple of 96000, so an empty take has to be ruled out separately.
    EXPECT_GT(counts.framesMixed, 0u);
    Click(std::string(kNaming) + "/Cancel");
}

// Ends the dialog both ways, by cancelling and by saving, and expects the third and fourth
// breadcrumbs back to back in each case.
TEST_F(RecordFlowTest, TheLastTwoBreadcrumbsFollowEachOtherAtOnce) {
    struct Case {
        const char* name;
        std::function<void()> close;
        bool opensTheList;
    };
    const Case cases[] = {
        {"cancelled", [this] { Click(std::string(kNaming) + "/Cancel"); }, false},
        {"saved",
         [this] {
             Get<ui::InputField>(std::string(kNaming) + "/Name")->SetText("Take");
             Click(std::string(kNaming) + "/Save");
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Record(0.5);
        Click(kRecordButton);
        WaitForNaming();
        // Capture begins after naming, so the first two breadcrumbs of this take lie outside it.
        core::LogCapture log;
        c.close();
        ASSERT_TRUE(
            FramesUntil([&] { return log.Contains(LogLevel::Info, "record_finish: 3"); }, 30));
        // Checked before any further frame: the fourth came with the third.
        std::vector<std::string> crumbs;
        // Lines that begin with "smooth mute" are gathered along with the breadcrumbs, so a mute
        // logged between the third and fourth would break the expected last pair.
        for (const std::string& line : log.Texts(LogLevel::Info))
            if (line.rfind("record_finish: ", 0) == 0 || line.rfind("smooth mute", 0) == 0)
                crumbs.push_back(line);
        // Guards the step back of two from the end below.
        ASSERT_GE(crumbs.size(), 2u);
        EXPECT_EQ(std::vector<std::string>(crumbs.end() - 2, crumbs.end()),
                  (std::vector<std::string>{"record_finish: 3", "record_finish: 4"}));
        EXPECT_TRUE(Launchpad()->RecordFinishedTask().IsDone());
        EXPECT_FALSE(Launchpad()->RecordFinishedTask().IsFailed());
        // Saving leads to the records list and cancelling stays on the launchpad; the list is then
        // closed so that the next round can reach the record button.
        EXPECT_EQ(Active("MainScene/RecordsList"), c.opensTheList);
        if (c.opensTheList)
            Click("MainScene/RecordsList/TopBar/Close");
        Frames(2);
    }
    EXPECT_TRUE(RecordsListTools::IsRecordExists("Take"));
}

// A refused start must undo everything at once, explain itself for a while and leave the button
// ready for another try.
TEST_F(RecordFlowTest, AStartThatStorageRefusesLeavesNothingRecording) {
    // A directory where the temp record file goes: the recorder cannot create it.
    const fs::path temp = RecordsListTools::GetTempRecordAbsFilename();
    fs::create_directories(temp);
    // Compared again after the click: this failure is caught and logged by the flow, unlike the
    // failed finish, which adds one reported error.
    const int unhandled = core::UnhandledErrors::ReportedCount();
    core::LogCapture log;
    Click(kRecordButton);

    EXPECT_TRUE(NothingRecords());
    EXPECT_TRUE(Near(IconColor(), ui::ToGfx(RecordButton().InactiveColor)));
    EXPECT_TRUE(log.ContainsSubstring("record start failed: "));
    EXPECT_EQ(core::UnhandledErrors::ReportedCount(), unhandled) << "handled, not left to escape";
    EXPECT_TRUE(Active(kError));
    EXPECT_FALSE(Active(kStatus));
    EXPECT_EQ(ErrorText(), Launchpad()->RecordStartFailedString);
    // Seventy frames outlast the one-second fade, so a greying begun by mistake would be plain to
    // see, and so would a running timer.
    Frames(70);
    EXPECT_EQ(Get<ui::Text>(kTimer)->GetText(), "00:00:00");
    EXPECT_TRUE(AllGreyed(Normal())) << "the controls were greyed for a recording that never ran";

    // The app stays usable: navigation works, the message goes by itself.
    Click(kKits);
    EXPECT_TRUE(Active("MainScene/PresetList"));
    Click("MainScene/PresetList/TopBar/Close");
    EXPECT_TRUE(Active("MainScene/Launchpad"));
    // The full display time is waited on top of the frames already run, so the message must have
    // gone by now.
    Frames(static_cast<int>(screens::LaunchpadController::RECORD_ERROR_SECONDS * 60));
    EXPECT_FALSE(Active(kError));
    EXPECT_TRUE(Active(kStatus));

    // Once the storage takes the file again, the same button records.
    Click(kRecordButton);
    // This second refusal also puts the message up again, which gives the successful start below
    // something to clear.
    EXPECT_TRUE(NothingRecords());
    // The directory is still empty, so a plain remove is enough to free the path for the file.
    fs::remove(temp);
    Click(kRecordButton);
    EXPECT_TRUE(Launchpad()->IsRecording());
    EXPECT_TRUE(engine::SoundEngineController::IsRecording());
    EXPECT_FALSE(Active(kError)) << "a recording that starts clears the message";
    EXPECT_TRUE(Active(kStatus));
    Frames(30);
    StopAndCancel();
}

// Here the start succeeds and the failure shows up when the take is written, so the flow has to
// back out of a waiting panel that is already open.
TEST_F(RecordFlowTest, AFinishThatStorageRefusesClosesTheWaitingPanel) {
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full to play a full disk";
    // Every write of the take fails as on a full disk.
    recordings::RecordFileOps::Current().createExclusive = [](const char*) {
        return ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    };
    // The file operations are shared by the whole process. A destructor restores them even when an
    // assertion ends the test early, so later tests write real files again.
    struct Restore {
        ~Restore() { recordings::RecordFileOps::Current() = recordings::RecordFileOps::System(); }
    } restore;
    const int unhandled = core::UnhandledErrors::ReportedCount();
    Engine().PressLoop(0);
    Record(1.0);
    core::LogCapture log;
    Click(kRecordButton);
    EXPECT_TRUE(Active(kWaiting));
    ASSERT_TRUE(FramesUntil([this] { return Launchpad()->RecordFinishedTask().IsDone(); }));
    EXPECT_TRUE(Launchpad()->RecordFinishedTask().IsFailed());
    // The failure leaves through the task and is reported exactly once, besides the message on
    // screen.
    EXPECT_EQ(core::UnhandledErrors::ReportedCount(), unhandled + 1);
    EXPECT_TRUE(log.Contains(LogLevel::Info, "record_finish: 1"));
    // The second breadcrumb stands for a completed file, so it must be missing here.
    EXPECT_FALSE(log.Contains(LogLevel::Info, "record_finish: 2"));
    EXPECT_FALSE(Active(kDialog)) << "the waiting panel stays over the screen";
    EXPECT_TRUE(Active(kError));
    EXPECT_EQ(ErrorText(), Launchpad()->RecordFinishFailedString);
    Click(kKits);
    EXPECT_TRUE(Active("MainScene/PresetList"));
}

// The first press only shows the tutorial. A tap on it goes on to record, while the back key
// closes it without recording.
TEST_F(RecordFlowTest, TheFirstPressShowsTheTutorialAndItsTapStartsTheRecording) {
    struct Case {
        const char* closedBy;
        bool records;
    };
    for (const Case c : {Case{"tap", true}, Case{"back key", false}}) {
        SCOPED_TRACE(c.closedBy);
        screens::TutorialController* tutor = screens::TutorialController::Instance();
        // Both rounds need the tutorial unseen: the fixture marks it at the start, and the first
        // round shows it again.
        os::KeyValueStore::Instance().DeleteKey(tutor->TutorKey());
        events.clear();
        Click(kRecordButton);
        EXPECT_TRUE(Active(kTutorial));
        EXPECT_TRUE(NothingRecords());
        EXPECT_EQ(Count(AnalyticsEvents::RECORD_START), 0);
        EXPECT_TRUE(Near(IconColor(), ui::ToGfx(RecordButton().InactiveColor)));
        Frames(30);
        if (c.records)
            Click(kTutorial);
        else
            ui::Input::BackKey();
        ASSERT_TRUE(FramesUntil([&] { return !tutor->IsShowing(); }, 30));
        Frames(8);  // the launchpad's own look at the tutorial, 100 ms apart
        EXPECT_EQ(Launchpad()->IsRecording(), c.records);
        EXPECT_EQ(RecordButton().IsRecording(), c.records);
        // Events were cleared at the top of the round, so the tap accounts for exactly one start
        // and the back key for none.
        EXPECT_EQ(Count(AnalyticsEvents::RECORD_START), c.records ? 1 : 0);
        if (!c.records) {
            // Seen once, the tutorial is not offered again: the next press records.
            Click(kRecordButton);
            EXPECT_FALSE(Active(kTutorial));
            EXPECT_TRUE(Launchpad()->IsRecording());
        }
        Frames(20);
        // By now a take is running in either round, started by the tap or by the extra press after
        // the back key.
        StopAndCancel();
    }
}

TEST_F(RecordFlowTest, TheBeatClockStaysInSightWhileRecording) {
    const std::string ready = std::string(kStatus) + "/Ready";
    auto* clock = Get<ui::Text>(ready + "/Clock");
    Engine().PressLoop(0);
    // The clock's object becomes active after the engine has been set going by a loop, so the test
    // waits for it before recording.
    ASSERT_TRUE(FramesUntil([&] { return clock->Object()->ActiveSelf(); }, 30));
    Record(0.2);
    std::vector<std::string> shown;
    // Visibility is checked on each of 120 frames, since a single look could miss a short
    // disappearance. Two seconds at 120 BPM span four beats.
    for (int f = 0; f < 120; ++f) {
        Frame();
        ASSERT_TRUE(Find(ready)->ActiveInHierarchy()) << "frame " << f;
        ASSERT_TRUE(clock->Object()->ActiveInHierarchy()) << "frame " << f;
        // Only changes of text are kept, so three entries mean that the clock moved on at least
        // twice.
        if (shown.empty() || shown.back() != clock->GetText())
            shown.push_back(clock->GetText());
    }
    EXPECT_GE(shown.size(), 3u) << "the clock goes on beside the running timer";
    EXPECT_NE(Get<ui::Text>(kTimer)->GetText(), "00:00:00");
    StopAndCancel();
}

// Presses the key in each state of the flow: under the settings dialog, idle, recording, waiting
// for the file and naming it. Only the idle and recording presses may have an effect.
TEST_F(RecordFlowTest, TheRecordKeyTapsTheRecordButtonWhereATapWouldReachIt) {
    const std::string key = screens::LaunchpadController::RECORD_KEY;
    // Key down and key up each get a frame of their own, so that the frame update sees both.
    auto press = [&] {
        ui::Input::Key(key, true);
        Frame();
        ui::Input::Key(key, false);
        Frame();
    };
    // Covered by the consent settings dialog, the button is out of reach.
    Click(kSettings);
    ASSERT_TRUE(Active("MainScene/GDPRSettings"));
    press();
    EXPECT_TRUE(NothingRecords());
    ui::Input::BackKey();
    // The dialog needs a few frames to close, and until then it would still cover the button.
    Frames(10);

    press();
    EXPECT_TRUE(Launchpad()->IsRecording());
    Frames(30);
    press();
    EXPECT_FALSE(Launchpad()->IsRecording());
    EXPECT_TRUE(Active(kWaiting));
    // Under the save dialog, waiting or naming (and typing a name), the key does nothing.
    press();
    EXPECT_TRUE(NothingRecords());
    WaitForNaming();
    // With the name field selected the key belongs to text entry, the case where a stray start
    // would be easiest to trigger.
    Get<ui::InputField>(std::string(kNaming) + "/Name")->Select();
    press();
    EXPECT_TRUE(NothingRecords());
    // Five presses in all have led to one start; the second effective press was the stop.
    EXPECT_EQ(Count(AnalyticsEvents::RECORD_START), 1);
    Click(std::string(kNaming) + "/Cancel");
}

// Opens no scene in advance, because its test has to arrange a start-up that fails.
class EarlyEndTest : public LaunchpadFlowsFixture {};

TEST_F(EarlyEndTest, AStartUpThatEndsEarlyLeavesTheRecordButtonInert) {
    AddLocalPreset("trap", "Trap", 120, StandardGrid());
    AddUnreachablePreset("gone");  // its pad grid is not in the catalogue
    Publish("trap");
    core::LogCapture log;
    // The intent is set before the scene opens, so that start-up goes for the preset that cannot
    // be loaded and not for "trap".
    settings::CommonTools::SetIntent("gone");
    scene::SceneManager::Instance().OpenScene("MainScene");
    ASSERT_TRUE(FramesUntil(
        [&] { return log.Contains(LogLevel::Error, "prefab load task not succeeded"); }));
    recordings::RecordButtonAndTimer& button = RecordButton();
    // The launchpad has not subscribed to the button at this point, so a recording begun now would
    // have nobody to handle its start or finish.
    EXPECT_EQ(button.OnRecordStarted.Count(), 0u);
    EXPECT_EQ(button.OnRecordFinished.Count(), 0u);
    EXPECT_FALSE(button.RecButton->Interactable());
    // The tap goes through pointer routing as a finger would, which tests the disabled button on
    // the path a user takes.
    Tap(kRecordButton);
    Frames(2);
    EXPECT_FALSE(button.IsRecording()) << "a tap started a recording nothing listens to";
    EXPECT_FALSE(engine::SoundEngineController::IsRecording());
}

TEST_F(RecordFlowTest, AFullStartUpListensToTheRecordButtonOnce) {
    recordings::RecordButtonAndTimer& button = RecordButton();
    // Exactly one listener matters: with none the launchpad would miss the recording, and with two
    // it would handle one press twice.
    EXPECT_EQ(button.OnRecordStarted.Count(), 1u);
    EXPECT_EQ(button.OnRecordFinished.Count(), 1u);
    EXPECT_TRUE(button.RecButton->Interactable());
    // The counterpart of the early end: the same tap, after a complete start-up, does record.
    Tap(kRecordButton);
    EXPECT_TRUE(Launchpad()->IsRecording());
    Frames(30);
    StopAndCancel();
}

}  // namespace
}  // namespace screenstest
