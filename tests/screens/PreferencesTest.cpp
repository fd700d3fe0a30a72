// The Preferences screen in the real main scene, on an audio output the test stands in for:
// the way there from the launchpad (settings button, "More settings", Preferences) and back
// by X and by the back key; a chosen size asked of the output and stored for the next
// start, a refused one neither shown nor stored; a size the command line fixed.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "LaunchpadFlowsFixture.h"
#include "os/KeyValueStore.h"
#include "screens/AudioOutputControl.h"
#include "screens/PreferencesController.h"
#include "ui/Button.h"
#include "ui/ColorConvert.h"
#include "ui/Image.h"
#include "ui/Input.h"
#include "ui/Text.h"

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

}  // namespace
}  // namespace screenstest
