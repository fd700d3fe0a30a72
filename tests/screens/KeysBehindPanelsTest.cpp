// Keyboard play follows the pointer's blocking: a panel over the pads (the settings panel,
// the tutorial overlay) stops taps on them, and it stops their keys too.

#include <gtest/gtest.h>

#include <functional>

#include "ScreensFixture.h"
#include "engine/SoundEngineController.h"
#include "os/KeyValueStore.h"
#include "presets/KeyboardMap.h"
#include "presets/LoopPadAsset.h"
#include "screens/LaunchpadController.h"
#include "screens/TutorialController.h"
#include "ui/EventSystem.h"
#include "ui/Input.h"

namespace screenstest {
namespace {

// Opens the main scene on a published 48-pad kit before the test body, so the pads can play and a
// press that does nothing can be put down to the open panel.
class KeysBehindPanelsTest : public ScreensFixture {
  protected:
    void SetUp() override {
        ScreensFixture::SetUp();
        AddLocalPreset("t", "Test Kit", 120, StandardGrid());
        Publish("t");
        OpenMainSceneWith("t");
    }
    // Gives the middle of the pad's canvas bounds, so a press there goes through the event
    // system's own hit test instead of calling the pad directly.
    static scene::Vector2 Centre(presets::PadAsset* pad) {
        scene::Rect r = pad->Object()->Rect().CanvasRectBounds();
        return {r.x + r.width / 2, r.y + r.height / 2};
    }
};

TEST_F(KeysBehindPanelsTest, AnOpenPanelBlocksKeysAsItBlocksTaps) {
    struct Case {
        const char* panel;
        std::function<void()> open;
        std::function<void()> close;
    };
    const Case cases[] = {
        {"settings panel", [this] { Find("MainScene/Settings")->SetActive(true); },
         [this] { Find("MainScene/Settings")->SetActive(false); }},
        {"tutorial",
         [] {
             // The stored tutorial key is deleted before each opening, because this case runs once
             // for each pad and the overlay has to come up both times.
             os::KeyValueStore::Instance().DeleteKey(
                 screens::TutorialController::Instance()->TutorKey());
             screens::TutorialController::Instance()->ShowFirstRecordTutorIfNeeded();
         },
         [] { screens::TutorialController::Instance()->Clicked(); }},
    };
    screens::LaunchpadController* lp = Launchpad();
    // A loop pad and a one-shot pad of channel 1.
    for (int id : {6, 10}) {
        presets::SoundPadAsset* pad = lp->SoundPads()[id];
        const std::string key = presets::KeyForSoundId(id);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.panel) + ", sound " + std::to_string(id));
            c.open();
            Frames(2);
            // Taps are blocked: the press lands on the panel.
            ui::EventSystem::Instance().PointerDown(3, Centre(pad));
            EXPECT_FALSE(pad->IsHeld()) << "the tap reached the pad behind the panel";
            // The pointer is released before the key is tried, so a hold seen after this can only
            // come from the key.
            ui::EventSystem::Instance().PointerUp(3, Centre(pad));
            // And so is the key.
            ui::Input::Key(key, true);
            Frame();
            EXPECT_FALSE(pad->IsHeld()) << "the key played the pad behind the panel";
            ui::Input::Key(key, false);
            // The wait comes before the state check so that a loop starting late would be caught
            // as well. For the one-shot pad the cast gives null and the held check alone decides.
            Frames(150);
            if (auto* loop = dynamic_cast<presets::LoopPadAsset*>(pad)) {
                EXPECT_EQ(loop->LoopState, engine::LoopState::STOPPED);
            }

            // Closed again, the key plays.
            c.close();
            Frames(8);
            ui::Input::Key(key, true);
            Frame();
            EXPECT_TRUE(pad->IsHeld()) << "the key does not play once the panel is closed";
            ui::Input::Key(key, false);
            Frame();
            EXPECT_FALSE(pad->IsHeld());
            if (auto* loop = dynamic_cast<presets::LoopPadAsset*>(pad)) {
                // Stop the loop the key started.
                ASSERT_TRUE(FramesUntil(
                    [&] { return loop->LoopState == engine::LoopState::PLAYING; }, 240));
                // A second press of the key stops a running loop, so the test first waits for
                // PLAYING. Leaving the loop stopped matters to the next case, which expects
                // STOPPED while its panel is open.
                ui::Input::Key(key, true);
                Frame();
                ui::Input::Key(key, false);
                ASSERT_TRUE(FramesUntil(
                    [&] { return loop->LoopState == engine::LoopState::STOPPED; }, 240));
            }
        }
    }
}

}  // namespace
}  // namespace screenstest
