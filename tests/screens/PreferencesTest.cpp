// The Preferences screen in the real main scene, on an audio output the test stands in for:
// the way there from the launchpad (settings button, "More settings", Preferences) and back
// by X and by the back key; a chosen size asked of the output and stored for the next
// start, a refused one neither shown nor stored; a size the command line fixed; the timing
// options applied to the playing kit and stored, and stored values out of range ignored;
// the Link switches reaching the engine, the MIDI clock switch stored and told, the default
// MIDI map back, and the status lines from the engine's and the MIDI input's states.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "LaunchpadFlowsFixture.h"
#include "engine/SoundEngineController.h"
#include "os/KeyValueStore.h"
#include "screens/AudioOutputControl.h"
#include "screens/LaunchpadController.h"
#include "screens/MidiMap.h"
#include "screens/MidiPreferences.h"
#include "screens/PreferencesController.h"
#include "screens/PreferencesStatus.h"
#include "screens/RecordingPreferences.h"
#include "screens/TimingPreferences.h"
#include "ui/Button.h"
#include "ui/ColorConvert.h"
#include "ui/EventSystem.h"
#include "ui/FocusNavigator.h"
#include "ui/Image.h"
#include "ui/Input.h"
#include "ui/ScrollView.h"
#include "ui/Text.h"
#include "ui/Toggle.h"

namespace screenstest {
namespace {

// Body carries the page's scroll view, and the sections below it live in its Content. Sections
// further down start out of view, so tests that tap there turn the wheel first.
constexpr const char* kScreen = "MainScene/Preferences";
constexpr const char* kBody = "MainScene/Preferences/Body";
constexpr const char* kAudio = "MainScene/Preferences/Body/Content/Audio";
constexpr const char* kLink = "MainScene/Preferences/Body/Content/Link";
constexpr const char* kMidi = "MainScene/Preferences/Body/Content/Midi";
// The store key of the chosen buffer size, which Stored() reads back.
constexpr const char* kKey = screens::PreferencesController::kBufferFramesKey;

// An output that starts at `frames`, reopens at any size it is asked for unless it refuses,
// and notes every request.
struct FakeOutput {
    // The size in use. Tests also write it directly to play an output that changes without being
    // asked.
    int frames = 128;
    uint64_t underruns = 0;
    bool refuse = false;
    // Refused sizes are in here too, in the order asked.
    std::vector<int> requests;

    // The callbacks keep a pointer to this object, so it has to outlive the installation; the
    // fixture owns it and uninstalls in TearDown. They read the fields at each call, so a test can
    // change frames, underruns or refuse afterwards. A fixed size of 0 means the user may choose;
    // any other value stands for a size given on the command line.
    void Install(int fixed = 0) {
        screens::AudioOutputControl::Install({
            .bufferSizes = {64, 128, 256, 512, 1024},
            .bufferFrames = [this] { return frames; },
            .sampleRate = [] { return 48000; },
            .underruns = [this] { return underruns; },
            .setBufferFrames =
                [this](int f) {
                    // Noted before the refusal is decided, so a test can tell a size that was
                    // asked for and refused from one never asked for.
                    requests.push_back(f);
                    if (refuse)
                        return false;
                    frames = f;
                    return true;
                },
            .fixedBufferFrames = fixed,
        });
    }
};

// Each test starts in the main scene with no audio output installed. Tests that need one call
// output.Install() before they open the screen, and the test without an output simply leaves that
// out.
class PreferencesTest : public LaunchpadFlowsFixture {
  protected:
    void SetUp() override {
        LaunchpadFlowsFixture::SetUp();
        OpenMainScene();
    }
    // Both hooks are static and outlive the test, while the functions put there refer to the
    // fixture's output or to a test's local variables. They are cleared before the base class
    // tears down, so nothing can call them with those objects gone.
    void TearDown() override {
        screens::AudioOutputControl::Uninstall();
        screens::PreferencesController::ReadMidiInput = nullptr;
        LaunchpadFlowsFixture::TearDown();
    }
    // The launchpad's way to the screen, tap by tap.
    void OpenFromLaunchpad() {
        // A failed ASSERT in a helper ends only the helper, not the test that called it. That is
        // why most tests assert that the screen is active right after this call.
        Tap(kSettings);
        Frames(12);
        ASSERT_TRUE(Active("MainScene/GDPRSettings"));
        Tap("MainScene/GDPRSettings/Panel/MoreSettings");
        Frames(12);
        ASSERT_TRUE(Active("MainScene/Settings"));
        Tap("MainScene/Settings/Panel/Preferences");
        Frames(2);
    }
    // The path must lead to an object with a Text, as the result is used without a check.
    std::string TextOf(const std::string& path) const { return Get<ui::Text>(path)->GetText(); }
    // Segment(256), for example, is the path ending in Audio/Choice/256: the buttons are named
    // after their frame counts.
    std::string Segment(int frames) const {
        return std::string(kAudio) + "/Choice/" + std::to_string(frames);
    }
    // The sizes painted as selected.
    std::vector<int> Selected() const {
        // Read from the painted colours instead of the screen's own idea of its choice. Returning
        // a list lets a comparison with one size fail both when nothing is highlighted and when
        // two segments are.
        std::vector<int> selected;
        const auto* screen = Get<screens::PreferencesController>(kScreen);
        for (int frames : {64, 128, 256, 512, 1024})
            if (Get<ui::Image>(Segment(frames))->GetColor() == ui::ToGfx(screen->selectedColor))
                selected.push_back(frames);
        return selected;
    }
    // 0 stands for nothing stored, as it is not a size on offer.
    int64_t Stored() { return os::KeyValueStore::Instance().GetInt(kKey, 0); }
    screens::PreferencesController* Screen() const {
        return Get<screens::PreferencesController>(kScreen);
    }
    // Turns the mouse wheel over the page (towards the user for notches < 0), as the window's
    // input does.
    void Wheel(float notches) {
        // The wheel is turned at the middle of the page, and the event system has to report that
        // something took it. The frame afterwards lets the page settle before a test taps at the
        // new positions.
        const scene::Rect page = Get<ui::ScrollView>(kBody)->Object()->Rect().CanvasRectBounds();
        ASSERT_TRUE(ui::EventSystem::Instance().Wheel(page.Center(), notches));
        Frame();
    }

    // A member and not a local of the tests, so that it is still alive when TearDown uninstalls
    // the callbacks pointing to it.
    FakeOutput output;
};

TEST_F(PreferencesTest, OpensFromTheSettingsPanelAndClosesByXAndByTheBackKey) {
    output.Install();
    struct Case {
        const char* closedBy;
        std::function<void()> close;
    };
    // The second round also shows that the screen opens again after it was closed by X.
    const Case cases[] = {
        {"X", [this] { Tap("MainScene/Preferences/TopBar/Close"); }},
        {"the back key", [] { ui::Input::BackKey(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.closedBy);
        OpenFromLaunchpad();
        EXPECT_TRUE(Active(kScreen));
        EXPECT_FALSE(Active("MainScene/Settings")) << "the panel goes with the screen change";
        EXPECT_FALSE(Active("MainScene/Launchpad"));
        EXPECT_EQ(TextOf("MainScene/Preferences/TopBar/Title"), "Preferences");
        c.close();
        Frames(2);
        EXPECT_FALSE(Active(kScreen));
        EXPECT_TRUE(Active("MainScene/Launchpad"));
    }
    // Checked after both visits, so neither opening, closing nor reopening may ask the output for
    // a size.
    EXPECT_TRUE(output.requests.empty()) << "opening and closing chooses nothing";
}

TEST_F(PreferencesTest, AChosenSizeIsAskedOfTheOutputShownAndStored) {
    output.Install();
    OpenFromLaunchpad();
    ASSERT_TRUE(Active(kScreen));
    EXPECT_EQ(Selected(), std::vector<int>{128});
    // Latency is frames over sample rate: 128 / 48000 s is 2.67 ms, shown with one decimal as 2.7
    // ms.
    EXPECT_EQ(TextOf(std::string(kAudio) + "/Summary"), "128 frames: 2.7 ms of output latency");
    EXPECT_FALSE(Active(std::string(kAudio) + "/Fixed"));
    struct Case {
        int frames;
        const char* latency;
    };
    // At 48000 Hz, 256 frames are 5.33 ms, 64 are 1.33, 1024 are 21.33 and 512 are 10.67. The
    // starting size of 128 is left out so that each tap is a real change, and 512 comes last
    // because the refusal below expects to find it still in place.
    const Case cases[] = {{256, "5.3 ms"}, {64, "1.3 ms"}, {1024, "21.3 ms"}, {512, "10.7 ms"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        Tap(Segment(c.frames));
        Frame();
        EXPECT_EQ(output.requests.back(), c.frames);
        EXPECT_EQ(Stored(), c.frames);
        EXPECT_EQ(Selected(), std::vector<int>{c.frames});
        EXPECT_EQ(TextOf(Segment(c.frames) + "/Latency"), c.latency);
        EXPECT_EQ(TextOf(std::string(kAudio) + "/Summary"),
                  std::to_string(c.frames) + " frames: " + c.latency + " of output latency");
    }
    // The whole list is compared, so a tap that asked twice, or a frame that asked again on its
    // own, would show up here.
    EXPECT_EQ(output.requests, (std::vector<int>{256, 64, 1024, 512}));

    // A size the output refuses is neither shown nor stored.
    output.refuse = true;
    // The request arrives, but the fake output returns false and keeps its 512 frames, so the
    // store and the highlight must both stay at 512.
    Tap(Segment(128));
    Frame();
    EXPECT_EQ(output.requests.back(), 128);
    EXPECT_EQ(Stored(), 512);
    EXPECT_EQ(Selected(), std::vector<int>{512});

    // The output changing on its own (the default stepping up) and running dry shows at once.
    output.frames = 1024;
    // Both fields change without any call to the screen, so one frame has to be enough for it to
    // read them again.
    output.underruns = 7;
    Frame();
    EXPECT_EQ(Selected(), std::vector<int>{1024});
    EXPECT_EQ(TextOf(std::string(kAudio) + "/Underruns"), "Underruns since start: 7");
}

TEST_F(PreferencesTest, ASizeFixedByTheCommandLineCannotBeChosen) {
    // Set along with the fixed size so that the output really runs at the size it is said to be
    // fixed at.
    output.frames = 512;
    output.Install(512);
    OpenFromLaunchpad();
    ASSERT_TRUE(Active(kScreen));
    EXPECT_TRUE(Active(std::string(kAudio) + "/Fixed"));
    EXPECT_EQ(TextOf(std::string(kAudio) + "/Fixed"),
              "Fixed at 512 frames by --buffer for this run");
    for (int frames : {64, 128, 256, 512, 1024})
        EXPECT_FALSE(Get<ui::Button>(Segment(frames))->Interactable()) << frames;
    // Two ways in are tried: a tap on the disabled button and a direct call that goes around the
    // button. The second shows that the refusal does not rest on the button's state alone.
    Tap(Segment(128));
    Get<screens::PreferencesController>(kScreen)->ChooseBufferSize(0);
    Frame();
    EXPECT_TRUE(output.requests.empty());
    EXPECT_EQ(Stored(), 0) << "nothing is stored";
    EXPECT_EQ(TextOf(std::string(kAudio) + "/Summary"), "512 frames: 10.7 ms of output latency");
}

TEST_F(PreferencesTest, WithoutAnOutputTheChoiceIsDisabled) {
    OpenFromLaunchpad();
    ASSERT_TRUE(Active(kScreen));
    EXPECT_EQ(TextOf(std::string(kAudio) + "/Summary"), "No audio output in this run");
    // Must return quietly with no output to ask, and must not store a size that nothing has
    // accepted.
    Get<screens::PreferencesController>(kScreen)->ChooseBufferSize(2);
    EXPECT_EQ(Stored(), 0);
}

TEST_F(PreferencesTest, TimingOptionsReachThePlayingKitAndTheStore) {
    const std::string timing = "MainScene/Preferences/Body/Content/Timing";
    OpenFromLaunchpad();
    ASSERT_TRUE(Active(kScreen));
    EXPECT_EQ(Engine().GetTimingOptions(), engine::TimingOptions{}) << "nothing chosen yet";
    EXPECT_EQ(TextOf(timing + "/Tempo/Value"),
              std::to_string(100) + " %  \u00b7  " + std::to_string(Engine().Bpm()) + ".0 bpm");

    Tap(timing + "/Quantum/2-bars");
    Tap(timing + "/Metronome");
    Tap(timing + "/BarLocked");
    Tap(timing + "/Tempo/Slower");
    Frame();
    // Built from the defaults with just the four tapped options changed, so the comparison also
    // catches a tap that disturbs another option. One tap on Slower is one percent: 100 becomes
    // 99.
    engine::TimingOptions expected;
    expected.quantum = engine::LaunchQuantum::TwoBars;
    expected.metronome = true;
    expected.barLockedRecording = true;
    expected.tempoPercent = 99;
    EXPECT_EQ(Engine().GetTimingOptions(), expected);
    // The engine and the store are checked separately, since a switch could reach one of them and
    // not the other.
    EXPECT_EQ(screens::LoadTimingOptions(), expected);
    const auto* screen = Get<screens::PreferencesController>(kScreen);
    EXPECT_EQ(Get<ui::Image>(timing + "/Quantum/2-bars")->GetColor(),
              ui::ToGfx(screen->selectedColor));
    EXPECT_EQ(Get<ui::Image>(timing + "/Quantum/bar")->GetColor(), ui::ToGfx(screen->normalColor));
    // The second tap turns the metronome off again; the other three choices have to survive it.
    Tap(timing + "/Metronome");
    Frame();
    expected.metronome = false;
    EXPECT_EQ(Engine().GetTimingOptions(), expected);

    // The tempo stops at its ends and says so.
    for (int i = 0; i < 160; ++i)
        Get<screens::PreferencesController>(kScreen)->StepTempo(+1);
    EXPECT_EQ(Engine().GetTimingOptions().tempoPercent, engine::TimingOptions::kMaxTempoPercent);
    EXPECT_EQ(TextOf(timing + "/Status"), "The tempo goes from 50 % to 200 % of the kit's");
    for (int i = 0; i < 160; ++i)
        Get<screens::PreferencesController>(kScreen)->StepTempo(-1);
    EXPECT_EQ(Engine().GetTimingOptions().tempoPercent, engine::TimingOptions::kMinTempoPercent);
    // The stored tempo stops at the end too, so the next start does not read a value out of range.
    EXPECT_EQ(screens::LoadTimingOptions().tempoPercent, engine::TimingOptions::kMinTempoPercent);
}

// Another switch flipped while the loops are being prepared for a tempo leaves the progress
// shown (it once blanked the line until the percentage moved on).
TEST_F(PreferencesTest, ATempoBeingPreparedStaysShownWhenAnotherSwitchFlips) {
    const std::string timing = "MainScene/Preferences/Body/Content/Timing";
    OpenFromLaunchpad();
    ASSERT_TRUE(Active(kScreen));
    ASSERT_TRUE(Engine().IsReadyToPlay());
    int seen = 0;
    // Whether a stretch is still running after a frame depends on the machine, so up to 20 rounds
    // are tried until three have been caught in progress. Even rounds step up and odd ones down,
    // which keeps the tempo between 100 % and 101 %, far from its ends, so that each step is a
    // real change.
    for (int round = 0; round < 20 && seen < 3; ++round) {
        Screen()->StepTempo(round % 2 == 0 ? +1 : -1);
        ASSERT_TRUE(Engine().IsChangingTempo());
        Frame();  // the line shows the progress
        Tap(timing + "/Metronome");
        Frame();
        // Still preparing after this frame: it was during the frame too, so the line says so.
        if (Engine().IsChangingTempo()) {
            ++seen;
            // rfind with position 0 looks at the start of the string alone, so this is a test for
            // the prefix; the tempo and the progress after it vary.
            EXPECT_EQ(TextOf(timing + "/Status").rfind("Preparing the loops for ", 0), 0u)
                << "round " << round << ": \"" << TextOf(timing + "/Status") << "\"";
        }
        // Each round starts from a finished tempo change, so the progress seen belongs to its own
        // step.
        ASSERT_TRUE(FramesUntil([&] { return !Engine().IsChangingTempo(); }));
    }
    // Without this the test would pass without having compared a single status line.
    EXPECT_GT(seen, 0) << "no stretch outlasted a frame: nothing was checked";
}

TEST_F(PreferencesTest, StoredTimingValuesOutOfRangeGiveTheDefault) {
    struct Case {
        const char* key;
        std::function<void(os::KeyValueStore&)> store;
    };
    // The values lie just outside what is accepted: 49 and 201 around a tempo of 50 to 200 %, 2
    // and -1 for switches stored as 0 or 1, and a name that is no launch quantum.
    const Case cases[] = {
        {engine::kLaunchQuantumKey,
         [](auto& s) { s.SetString(engine::kLaunchQuantumKey, "3-bars"); }},
        {engine::kTempoPercentKey, [](auto& s) { s.SetInt(engine::kTempoPercentKey, 49); }},
        {engine::kTempoPercentKey, [](auto& s) { s.SetInt(engine::kTempoPercentKey, 201); }},
        {engine::kMetronomeKey, [](auto& s) { s.SetInt(engine::kMetronomeKey, 2); }},
        {engine::kMetronomeVolumeKey,
         [](auto& s) { s.SetFloat(engine::kMetronomeVolumeKey, 1.5); }},
        {engine::kMetronomeVolumeKey,
         [](auto& s) { s.SetFloat(engine::kMetronomeVolumeKey, -0.1); }},
        {engine::kCountInKey, [](auto& s) { s.SetInt(engine::kCountInKey, -1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        auto& store = os::KeyValueStore::Instance();
        // The store keeps the previous case's bad value, so the keys are cleared first and the
        // result depends on this case's key alone.
        for (const char* key :
             {engine::kLaunchQuantumKey, engine::kMetronomeKey, engine::kMetronomeVolumeKey,
              engine::kMetronomeRecordedKey, engine::kCountInKey, engine::kBarLockedRecordingKey,
              engine::kTempoPercentKey})
            store.DeleteKey(key);
        c.store(store);
        EXPECT_EQ(screens::LoadTimingOptions(), engine::TimingOptions{});
    }
    // And values in range come back as stored.
    engine::TimingOptions chosen;
    // 200 is the upper end and still valid. 0.25 is exact in binary, so it compares equal after
    // its way through the store.
    chosen.quantum = engine::LaunchQuantum::None;
    chosen.tempoPercent = 200;
    chosen.metronomeVolume = 0.25f;
    chosen.countIn = true;
    chosen.metronomeRecorded = true;
    ASSERT_TRUE(screens::StoreTimingOptions(chosen));
    EXPECT_EQ(screens::LoadTimingOptions(), chosen);
}

TEST_F(PreferencesTest, StoredLinkValuesOutOfRangeGiveTheDefault) {
    auto& store = os::KeyValueStore::Instance();
    for (const char* key : {engine::kLinkEnabledKey, engine::kLinkStartStopKey}) {
        SCOPED_TRACE(key);
        // Each switch takes 0 or 1, so these are the nearest whole numbers on either side. Both
        // keys are deleted before each write, which leaves one bad value in the store at a time.
        for (int64_t bad : {2, -1}) {
            store.DeleteKey(engine::kLinkEnabledKey);
            store.DeleteKey(engine::kLinkStartStopKey);
            store.SetInt(key, bad);
            EXPECT_EQ(screens::LoadTimingOptions(), engine::TimingOptions{});
        }
    }
    engine::TimingOptions chosen;
    chosen.link = true;
    chosen.linkStartStop = true;
    ASSERT_TRUE(screens::StoreTimingOptions(chosen));
    EXPECT_EQ(screens::LoadTimingOptions(), chosen);
}

// Enables Link on the engine: a session on this machine's network (the CTest lock
// link_network keeps it from other cases' sessions).
TEST_F(PreferencesTest, LinkSwitchesReachThePlayingKitAndTheStore) {
    OpenFromLaunchpad();
    ASSERT_TRUE(Active(kScreen));
    const std::string enabled = std::string(kLink) + "/Enabled";
    const std::string startStop = std::string(kLink) + "/StartStop";
    const std::string status = std::string(kLink) + "/Status";
    auto startStopLabel = [&] { return Get<ui::Text>(startStop + "/Label")->GetColor(); };
    EXPECT_FALSE(Get<ui::Toggle>(startStop)->interactable) << "greyed while Link is off";
    EXPECT_EQ(startStopLabel(), ui::ToGfx(Screen()->disabledTextColor));
    // The expected lines come from the same function the screen's text is compared with throughout
    // this test; its actual wording is checked in the table of LinkLineFromTheEngineState.
    EXPECT_EQ(TextOf(status), screens::LinkStatusText({}));
    Wheel(-7);  // the Link section in full view
    EXPECT_GT(Get<ui::ScrollView>(kBody)->ScrollPosition(), 0);

    // Start/stop cannot be had without Link.
    Tap(startStop);
    Frame();
    EXPECT_FALSE(Engine().GetTimingOptions().linkStartStop);

    Tap(enabled);
    Frame();
    EXPECT_TRUE(Engine().GetTimingOptions().link);
    EXPECT_TRUE(screens::LoadTimingOptions().link);
    EXPECT_TRUE(Get<ui::Toggle>(startStop)->interactable);
    EXPECT_EQ(startStopLabel(), ui::ToGfx(Screen()->switchTextColor));
    Tap(startStop);
    Frame();
    EXPECT_TRUE(Engine().GetTimingOptions().linkStartStop);
    EXPECT_TRUE(screens::LoadTimingOptions().linkStartStop);

    // The status line follows the engine's session from frame to frame.
    ASSERT_TRUE(FramesUntil([&] { return Engine().LinkEnabled(); }));
    Frame();
    // Peers, tempo and problem depend on the network the test runs on, so they are read from the
    // engine now instead of being written down as fixed values.
    screens::LinkState state{.option = true,
                             .engine = true,
                             .enabled = true,
                             .peers = Engine().LinkPeers(),
                             .tempo = Engine().LinkSessionTempo(),
                             .problem = Engine().LinkProblem(),
                             .message = Engine().LinkMessage()};
    EXPECT_EQ(TextOf(status), screens::LinkStatusText(state));

    // Link off: start/stop keeps its choice, greyed; the engine leaves the session.
    Tap(enabled);
    Frame();
    EXPECT_FALSE(Engine().GetTimingOptions().link);
    EXPECT_TRUE(Engine().GetTimingOptions().linkStartStop);
    EXPECT_FALSE(Get<ui::Toggle>(startStop)->interactable);
    EXPECT_TRUE(Get<ui::Toggle>(startStop)->IsOn());
    // Leaving the session takes until a later frame than switching the option off.
    Frame();
    EXPECT_FALSE(Engine().LinkEnabled());
    EXPECT_EQ(TextOf(status), screens::LinkStatusText({}));
}

// Enables Link on the engine (lock link_network, as above).
TEST_F(PreferencesTest, TheLaunchpadShowsALinkPillWhileLinkIsOn) {
    const std::string pill = "MainScene/Launchpad/Transport/RecordSlot/LinkPill";
    const std::string kit = "MainScene/Launchpad/Transport/RecordSlot/Status/Ready/Kit";
    screens::LaunchpadController* pad = Launchpad();
    Frames(2);
    EXPECT_FALSE(Active(pill));
    EXPECT_TRUE(Active(kit));
    // Taken from the engine, changed in one field and handed back, so the other timing options
    // stay as they are.
    engine::TimingOptions options = Engine().GetTimingOptions();
    options.link = true;
    Engine().SetTimingOptions(options);
    ASSERT_TRUE(FramesUntil([&] { return Engine().LinkEnabled(); }));
    Frames(40);  // past the indicator's look at LinkProblem
    ASSERT_TRUE(Active(pill));
    EXPECT_FALSE(Active(kit)) << "the pill takes the kit name's place";
    // Whether there are peers or a problem is up to the machine, so the expected look is worked
    // out from the engine's answers. A problem wins over peers, and peers win over being alone,
    // for both the pill's and the label's colour.
    const size_t peers = Engine().LinkPeers();
    const bool problem = !Engine().LinkProblem().empty();
    EXPECT_EQ(TextOf(pill + "/Label"), "LINK " + std::to_string(peers));
    EXPECT_EQ(Get<ui::Image>(pill)->GetColor(), ui::ToGfx(problem ? pad->linkProblemColor
                                                          : peers ? pad->linkPeersColor
                                                                  : pad->linkAloneColor));
    EXPECT_EQ(Get<ui::Text>(pill + "/Label")->GetColor(),
              ui::ToGfx(problem ? pad->linkProblemTextColor
                        : peers ? pad->linkTextColor
                                : pad->linkMutedTextColor));
    EXPECT_EQ(pad->ShownLinkIndicator(),
              (screens::LaunchpadController::LinkIndicatorState{true, peers, problem}));
    // Switching off needs no wait for the session: within two frames the kit's name is back in its
    // place.
    options.link = false;
    Engine().SetTimingOptions(options);
    Frames(2);
    EXPECT_FALSE(Active(pill));
    EXPECT_TRUE(Active(kit));
}

TEST_F(PreferencesTest, TheLosslessSwitchIsStoredAndShownAgain) {
    const std::string stems = "MainScene/Preferences/Body/Content/Recording/Stems";
    OpenFromLaunchpad();
    ASSERT_TRUE(Active(kScreen));
    EXPECT_FALSE(Get<ui::Toggle>(stems)->IsOn()) << "nothing stored: off";
    Get<ui::Toggle>(stems)->SetIsOn(true);  // as a tap does
    Frame();
    EXPECT_TRUE(screens::LoadRecordStems());
    // The screen is closed and opened again so that the switch has to be set from the store.
    ui::Input::BackKey();
    Frames(2);
    OpenFromLaunchpad();
    EXPECT_TRUE(Get<ui::Toggle>(stems)->IsOn());
    Get<ui::Toggle>(stems)->SetIsOn(false);
    Frame();
    EXPECT_FALSE(screens::LoadRecordStems());
}

TEST_F(PreferencesTest, TheMidiClockSwitchIsStoredAndTold) {
    std::vector<bool> told;
    // Set before the screen opens, so that a call made by merely showing the stored value would be
    // caught.
    Screen()->MidiClockOutChanged = [&](bool on) { told.push_back(on); };
    const std::string clock = std::string(kMidi) + "/ClockOut";
    OpenFromLaunchpad();
    ASSERT_TRUE(Active(kScreen));
    EXPECT_TRUE(told.empty()) << "opening the screen switches nothing";
    EXPECT_FALSE(Get<ui::Toggle>(clock)->IsOn()) << "nothing stored: off";
    Wheel(-30);
    Tap(clock);
    Frame();
    EXPECT_EQ(told, std::vector<bool>{true});
    // The fallback of -1 tells a missing key from a stored 0.
    EXPECT_EQ(os::KeyValueStore::Instance().GetInt(screens::kMidiClockOutKey, -1), 1);
    EXPECT_TRUE(screens::LoadMidiOptions().clockOut);
    // Opened again, the switch shows what is stored and tells nobody.
    ui::Input::BackKey();
    Frames(2);
    OpenFromLaunchpad();
    EXPECT_EQ(told, std::vector<bool>{true});
    EXPECT_TRUE(Get<ui::Toggle>(clock)->IsOn());
    // A clock that runs otherwise than stored (--midi-clock, or off) is what the switch shows.
    const auto readBefore = screens::PreferencesController::ReadMidiClockOut;
    screens::PreferencesController::ReadMidiClockOut = [] { return std::optional<bool>(false); };
    ui::Input::BackKey();
    Frames(2);
    OpenFromLaunchpad();
    screens::PreferencesController::ReadMidiClockOut = readBefore;
    // The store still says on, yet the running clock's answer of off is what counts for the
    // switch.
    EXPECT_FALSE(Get<ui::Toggle>(clock)->IsOn());
    EXPECT_EQ(told, std::vector<bool>{true});
    Wheel(-30);
    Tap(clock);
    Frame();
    // The switch was showing off, so the tap turns it on and tells true a second time, although
    // the store already held that value.
    EXPECT_EQ(told, (std::vector<bool>{true, true}));
    // Without anyone listening the switch still stores.
    Screen()->MidiClockOutChanged = nullptr;
    Wheel(-30);
    Tap(clock);
    Frame();
    EXPECT_FALSE(screens::LoadMidiOptions().clockOut);

    // Garbage in the store: logged, and off.
    struct Case {
        const char* what;
        std::function<void(os::KeyValueStore&)> store;
    };
    // All cases write the same key, so each replaces the one before: two numbers that are neither
    // 0 nor 1, then two values of another type.
    const Case cases[] = {
        {"2", [](auto& s) { s.SetInt(screens::kMidiClockOutKey, 2); }},
        {"-1", [](auto& s) { s.SetInt(screens::kMidiClockOutKey, -1); }},
        {"text", [](auto& s) { s.SetString(screens::kMidiClockOutKey, "yes"); }},
        {"a real", [](auto& s) { s.SetFloat(screens::kMidiClockOutKey, 1.0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.store(os::KeyValueStore::Instance());
        EXPECT_EQ(screens::LoadMidiOptions(), screens::MidiOptions{});
    }
}

TEST_F(PreferencesTest, ResetToTheDefaultMapStoresItAndTheLaunchpadAnswersAtOnce) {
    screens::LaunchpadController* pad = Launchpad();
    // A learned map: note 5 plays pad 7 (and the default note of pad 7 no longer does).
    screens::MidiMap learned = screens::MidiMap::Default();
    ASSERT_TRUE(learned.BindNote(5, {screens::MidiTarget::Kind::SoundPad, 7}));
    pad->SetMidiMap(learned);
    // Shows that the learned map really reached the store; otherwise the checks after the reset
    // could pass without the button doing anything.
    ASSERT_NE(screens::MidiMap::Load(os::KeyValueStore::Instance()), screens::MidiMap::Default());
    OpenFromLaunchpad();
    // From the keyboard: Tab goes down the page to the button (out of view at first), the
    // page follows, and Return presses it.
    const std::string reset = std::string(kMidi) + "/ResetMap";
    ASSERT_EQ(Get<ui::ScrollView>(kBody)->ScrollPosition(), 0);
    int tabs = 0;
    // The limit of 60 ends the loop if the focus never gets there, and the assertion below then
    // reports it. The focus moves with the key event itself, so no frames are needed in between.
    for (; tabs < 60 && ui::FocusNavigator::Instance().Focused() != Get<ui::Button>(reset);
         ++tabs) {
        ui::Input::Key("Tab", true);
        ui::Input::Key("Tab", false);
    }
    ASSERT_LT(tabs, 60) << "the focus never reached the button";
    // Both rectangles are read after the focus has moved, in canvas coordinates, so comparing top
    // and bottom edges shows whether the whole button lies within the visible page.
    const scene::Rect page = Get<ui::ScrollView>(kBody)->Object()->Rect().CanvasRectBounds();
    const scene::Rect button = Get<ui::Button>(reset)->Object()->Rect().CanvasRectBounds();
    EXPECT_GT(Get<ui::ScrollView>(kBody)->ScrollPosition(), 0);
    EXPECT_GE(button.y, page.y);
    EXPECT_LE(button.y + button.height, page.y + page.height);
    ui::Input::Key("Return", true);
    ui::Input::Key("Return", false);
    Frame();
    EXPECT_EQ(pad->GetMidiMap(), screens::MidiMap::Default());
    EXPECT_EQ(screens::MidiMap::Load(os::KeyValueStore::Instance()), screens::MidiMap::Default());
    // The raw text is compared as well, because a load from a store without the key gives the
    // default map too. This proves that the default was written out.
    EXPECT_EQ(os::KeyValueStore::Instance().GetString(screens::MidiMap::STORE_KEY),
              screens::MidiMap::Default().ToJson());
    EXPECT_EQ(TextOf(std::string(kMidi) + "/Notice"),
              "The default map is back: notes 36 to 99 play the pads");
    // The notice is for that moment: the next visit starts without it.
    ui::Input::BackKey();
    Frames(2);
    OpenFromLaunchpad();
    EXPECT_EQ(TextOf(std::string(kMidi) + "/Notice"), "");
}

TEST_F(PreferencesTest, TheMidiLineFollowsTheInput) {
    const std::string line = std::string(kMidi) + "/Status";
    OpenFromLaunchpad();
    EXPECT_EQ(TextOf(line), "No MIDI input in this run");
    midi::MidiStatus input{
        .available = true, .system = "JACK", .unavailableReason = {}, .ports = {}};
    // The function refers to the local variable, so each change to input below is what the screen
    // reads in its next frame. TearDown clears the hook.
    screens::PreferencesController::ReadMidiInput = [&] { return input; };
    Frame();
    EXPECT_EQ(TextOf(line), "No controller connected (JACK)");
    input.ports = {"Launchpad X:Launchpad X MIDI 1"};
    Frame();
    EXPECT_EQ(TextOf(line), "Connected: Launchpad X:Launchpad X MIDI 1 (JACK)");
    // The whole status is replaced, so neither the port nor the system name of the earlier state
    // may linger in the line.
    input = {.available = false,
             .system = {},
             .unavailableReason = "--midi off for this run",
             .ports = {}};
    Frame();
    EXPECT_EQ(TextOf(line), "MIDI is off: --midi off for this run");
}

// Needs no scene, as the text is a plain function of the state; states that are hard to bring
// about on a real network can simply be written down.
TEST(PreferencesStatusText, LinkLineFromTheEngineState) {
    // 200 % of 120 bpm is 240 bpm, so a session at 300 bpm is out of reach and the kit plays at
    // its limit.
    const std::string clamp =
        "Link: the session's tempo 300.00 bpm is outside 50..200 % of the kit's 120 bpm; "
        "playing at 240.00 bpm (200 %)";
    const std::string noNet =
        "no network interface with multicast is up: Link finds no peers (the app plays on its "
        "own tempo)";
    // option, engine, enabled, peers, tempo, problem, message
    auto state = [](bool option, bool engine, bool enabled, size_t peers, double tempo,
                    std::string problem = {}, std::string message = {}) {
        screens::LinkState s;
        s.option = option;
        s.engine = engine;
        s.enabled = enabled;
        s.peers = peers;
        s.tempo = tempo;
        s.problem = std::move(problem);
        s.message = std::move(message);
        return s;
    };
    struct Case {
        screens::LinkState state;
        std::string expected;
    };
    // The order of precedence is what matters. Option off wins even over a joined session with two
    // peers, and a problem replaces the whole line with its first letter raised, even when the
    // engine has not joined. A message is added below the usual line instead. One peer is
    // singular, and 97.25 lies exactly between two decimals and comes out as 97.2.
    const Case cases[] = {
        {state(false, true, true, 2, 120),
         "Off. On, LoopGrid shares its tempo and bar lines with the Link apps on this network "
         "(a DAW, a drum machine, another phone)."},
        {state(true, false, false, 0, 0), "On: the kit joins the Link session when it plays"},
        {state(true, true, false, 0, 0), "Joining the Link session\u2026"},
        {state(true, true, true, 0, 120), "No other app in the session yet \u00b7 120.0 bpm"},
        {state(true, true, true, 1, 128), "1 peer \u00b7 128.0 bpm"},
        {state(true, true, true, 3, 97.25), "3 peers \u00b7 97.2 bpm"},
        {state(true, true, true, 0, 120, noNet),
         "No network interface with multicast is up: Link finds no peers (the app plays on its "
         "own tempo)"},
        {state(true, true, true, 1, 300, {}, clamp), "1 peer \u00b7 300.0 bpm\n" + clamp},
        // A build without Link says so whether the engine has tried or not.
        {state(true, true, false, 0, 0, "this build has no Ableton Link (LOOPGRID_LINK=OFF)"),
         "This build has no Ableton Link (LOOPGRID_LINK=OFF)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(screens::LinkStatusText(c.state), c.expected);
    }
}

TEST(PreferencesStatusText, MidiLineFromTheInputState) {
    using Ports = std::vector<std::string>;
    auto on = [](Ports ports) {
        return midi::MidiStatus{.available = true,
                                .system = "ALSA sequencer",
                                .unavailableReason = {},
                                .ports = std::move(ports)};
    };
    struct Case {
        const char* what;
        std::optional<midi::MidiStatus> status;
        std::string expected;
    };
    // An empty status with no reason means nobody has looked yet; with a reason it means MIDI is
    // off. Three names are listed and the rest counted, so five ports give "2 more". In the last
    // case 8 bytes and 300 x make 308: the first 40 are kept (8 + 32 x), and the newline is
    // written as a backslash and an n so the status stays on one line.
    const Case cases[] = {
        {"no input this run", std::nullopt, "No MIDI input in this run"},
        {"not looked yet", midi::MidiStatus{}, "Looking for MIDI controllers\u2026"},
        {"no system",
         midi::MidiStatus{.available = false,
                          .system = {},
                          .unavailableReason = "this build has no MIDI support (LOOPGRID_MIDI off)",
                          .ports = {}},
         "MIDI is off: this build has no MIDI support (LOOPGRID_MIDI off)"},
        {"nothing plugged in", on({}), "No controller connected (ALSA sequencer)"},
        {"two", on({"Launchpad X", "nanoKONTROL2"}),
         "Connected: Launchpad X, nanoKONTROL2 (ALSA sequencer)"},
        {"five", on({"A", "B", "C", "D", "E"}), "Connected: A, B, C and 2 more (ALSA sequencer)"},
        {"a hostile name", on({"evil\n<b>" + std::string(300, 'x')}),
         "Connected: evil\\n<b>" + std::string(32, 'x') + "... (308 bytes) (ALSA sequencer)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The function takes a pointer, and null stands for a run without MIDI input, which the
        // table writes as nullopt.
        EXPECT_EQ(screens::MidiStatusText(c.status ? &*c.status : nullptr), c.expected);
    }
}

}  // namespace
}  // namespace screenstest
