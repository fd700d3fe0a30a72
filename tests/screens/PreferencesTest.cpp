// The Preferences screen in the real main scene, on an audio output the test stands in for:
// the way there from the launchpad (settings button, "More settings", Preferences) and back
// by X and by the back key; a chosen size asked of the output and stored for the next
// start, a refused one neither shown nor stored; a size the command line fixed; the timing
// options applied to the playing kit and stored, and stored values out of range ignored.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "LaunchpadFlowsFixture.h"
#include "engine/SoundEngineController.h"
#include "os/KeyValueStore.h"
#include "screens/AudioOutputControl.h"
#include "screens/PreferencesController.h"
#include "screens/TimingPreferences.h"
#include "ui/Button.h"
#include "ui/ColorConvert.h"
#include "ui/Image.h"
#include "ui/Input.h"
#include "ui/Text.h"
#include "ui/Toggle.h"

namespace screenstest {
namespace {

constexpr const char* kScreen = "MainScene/Preferences";
constexpr const char* kAudio = "MainScene/Preferences/Audio";
constexpr const char* kKey = screens::PreferencesController::kBufferFramesKey;

// An output that starts at `frames`, reopens at any size it is asked for unless it refuses,
// and notes every request.
struct FakeOutput {
    int frames = 128;
    uint64_t underruns = 0;
    bool refuse = false;
    std::vector<int> requests;

    void Install(int fixed = 0) {
        screens::AudioOutputControl::Install({
            .bufferSizes = {64, 128, 256, 512, 1024},
            .bufferFrames = [this] { return frames; },
            .sampleRate = [] { return 48000; },
            .underruns = [this] { return underruns; },
            .setBufferFrames =
                [this](int f) {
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

class PreferencesTest : public LaunchpadFlowsFixture {
  protected:
    void SetUp() override {
        LaunchpadFlowsFixture::SetUp();
        OpenMainScene();
    }
    void TearDown() override {
        screens::AudioOutputControl::Uninstall();
        LaunchpadFlowsFixture::TearDown();
    }
    // The launchpad's way to the screen, tap by tap.
    void OpenFromLaunchpad() {
        Tap(kSettings);
        Frames(12);
        ASSERT_TRUE(Active("MainScene/GDPRSettings"));
        Tap("MainScene/GDPRSettings/Panel/MoreSettings");
        Frames(12);
        ASSERT_TRUE(Active("MainScene/Settings"));
        Tap("MainScene/Settings/Panel/Preferences");
        Frames(2);
    }
    std::string TextOf(const std::string& path) const { return Get<ui::Text>(path)->GetText(); }
    std::string Segment(int frames) const {
        return std::string(kAudio) + "/Choice/" + std::to_string(frames);
    }
    // The sizes painted as selected.
    std::vector<int> Selected() const {
        std::vector<int> selected;
        const auto* screen = Get<screens::PreferencesController>(kScreen);
        for (int frames : {64, 128, 256, 512, 1024})
            if (Get<ui::Image>(Segment(frames))->GetColor() == ui::ToGfx(screen->selectedColor))
                selected.push_back(frames);
        return selected;
    }
    int64_t Stored() { return os::KeyValueStore::Instance().GetInt(kKey, 0); }

    FakeOutput output;
};

TEST_F(PreferencesTest, OpensFromTheSettingsPanelAndClosesByXAndByTheBackKey) {
    output.Install();
    struct Case {
        const char* closedBy;
        std::function<void()> close;
    };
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
    EXPECT_TRUE(output.requests.empty()) << "opening and closing chooses nothing";
}

TEST_F(PreferencesTest, AChosenSizeIsAskedOfTheOutputShownAndStored) {
    output.Install();
    OpenFromLaunchpad();
    ASSERT_TRUE(Active(kScreen));
    EXPECT_EQ(Selected(), std::vector<int>{128});
    EXPECT_EQ(TextOf(std::string(kAudio) + "/Summary"), "128 frames: 2.7 ms of output latency");
    EXPECT_FALSE(Active(std::string(kAudio) + "/Fixed"));
    struct Case {
        int frames;
        const char* latency;
    };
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
    EXPECT_EQ(output.requests, (std::vector<int>{256, 64, 1024, 512}));

    // A size the output refuses is neither shown nor stored.
    output.refuse = true;
    Tap(Segment(128));
    Frame();
    EXPECT_EQ(output.requests.back(), 128);
    EXPECT_EQ(Stored(), 512);
    EXPECT_EQ(Selected(), std::vector<int>{512});

    // The output changing on its own (the default stepping up) and running dry shows at once.
    output.frames = 1024;
    output.underruns = 7;
    Frame();
    EXPECT_EQ(Selected(), std::vector<int>{1024});
    EXPECT_EQ(TextOf(std::string(kAudio) + "/Underruns"), "Underruns since start: 7");
}

TEST_F(PreferencesTest, ASizeFixedByTheCommandLineCannotBeChosen) {
    output.frames = 512;
    output.Install(512);
    OpenFromLaunchpad();
    ASSERT_TRUE(Active(kScreen));
    EXPECT_TRUE(Active(std::string(kAudio) + "/Fixed"));
    EXPECT_EQ(TextOf(std::string(kAudio) + "/Fixed"),
              "Fixed at 512 frames by --buffer for this run");
    for (int frames : {64, 128, 256, 512, 1024})
        EXPECT_FALSE(Get<ui::Button>(Segment(frames))->Interactable()) << frames;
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
    Get<screens::PreferencesController>(kScreen)->ChooseBufferSize(2);
    EXPECT_EQ(Stored(), 0);
}

TEST_F(PreferencesTest, TimingOptionsReachThePlayingKitAndTheStore) {
    const std::string timing = "MainScene/Preferences/Timing";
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
    engine::TimingOptions expected;
    expected.quantum = engine::LaunchQuantum::TwoBars;
    expected.metronome = true;
    expected.barLockedRecording = true;
    expected.tempoPercent = 99;
    EXPECT_EQ(Engine().GetTimingOptions(), expected);
    EXPECT_EQ(screens::LoadTimingOptions(), expected);
    const auto* screen = Get<screens::PreferencesController>(kScreen);
    EXPECT_EQ(Get<ui::Image>(timing + "/Quantum/2-bars")->GetColor(),
              ui::ToGfx(screen->selectedColor));
    EXPECT_EQ(Get<ui::Image>(timing + "/Quantum/bar")->GetColor(), ui::ToGfx(screen->normalColor));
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
    EXPECT_EQ(screens::LoadTimingOptions().tempoPercent, engine::TimingOptions::kMinTempoPercent);
}

TEST_F(PreferencesTest, StoredTimingValuesOutOfRangeGiveTheDefault) {
    struct Case {
        const char* key;
        std::function<void(os::KeyValueStore&)> store;
    };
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
    chosen.quantum = engine::LaunchQuantum::None;
    chosen.tempoPercent = 200;
    chosen.metronomeVolume = 0.25f;
    chosen.countIn = true;
    chosen.metronomeRecorded = true;
    ASSERT_TRUE(screens::StoreTimingOptions(chosen));
    EXPECT_EQ(screens::LoadTimingOptions(), chosen);
}

}  // namespace
}  // namespace screenstest
