/*
 * Helpers shared by the launchpad tests: they open the main scene on a published test preset, find
 * controls by scene path, drive them and read back what they show. Click calls the button
 * directly, while Tap sends a pointer press and release through the event system. Record and
 * WaitForNaming bracket a take: the first presses the button and advances frames, the second runs
 * frames until the dialog has a length to show. The accessors dereference their lookups, so
 * OpenMainScene or an equivalent start-up has to come first.
 */
#include "LaunchpadFlowsFixture.h"

#include <cmath>
#include <functional>
#include <utility>

#include "engine/SoundEngineController.h"
#include "os/ClipPlayer.h"
#include "os/DataDir.h"
#include "os/KeyValueStore.h"
#include "recordings/AudioPlayerService.h"
#include "recordings/RecordButtonAndTimer.h"
#include "recordings/RecordSaveDialogController.h"
#include "scene/SceneManager.h"
#include "screens/LaunchpadController.h"
#include "screens/TutorialController.h"
#include "services/AnalyticsPlatform.h"
#include "services/SecondaryAnalyticsBackend.h"
#include "ui/Button.h"
#include "ui/EventSystem.h"
#include "ui/Graphic.h"
#include "widgets/ColorAnimator.h"

namespace screenstest {

void LaunchpadFlowsFixture::OpenMainScene() {
    AddLocalPreset("trap", "Trap", 120, StandardGrid());
    Publish("trap");
    OpenMainSceneWith("trap");
    // The stored key marks the tutorial as seen; the tutorial test deletes the same key to bring
    // it back.
    if (screens::TutorialController* tutor = screens::TutorialController::Instance())
        os::KeyValueStore::Instance().SetString(tutor->TutorKey(), "");
}

engine::SoundEngineController& LaunchpadFlowsFixture::Engine() const {
    return *Launchpad()->GetSoundEngineController();
}

recordings::RecordButtonAndTimer& LaunchpadFlowsFixture::RecordButton() const {
    return *Get<recordings::RecordButtonAndTimer>("MainScene/Launchpad/Transport/RecordSlot");
}

recordings::RecordSaveDialogController& LaunchpadFlowsFixture::SaveDialog() const {
    return *Get<recordings::RecordSaveDialogController>(kDialog);
}

void LaunchpadFlowsFixture::Click(const std::string& path) {
    auto* button = Get<ui::Button>(path);
    // A fatal assertion leaves only this helper, so the calling test runs on after the failure.
    ASSERT_NE(button, nullptr) << path;
    button->Click();
}

void LaunchpadFlowsFixture::Tap(const std::string& path) {
    scene::SceneObject* object = Find(path);
    ASSERT_NE(object, nullptr) << path;
    scene::Rect r = object->Rect().CanvasRectBounds();
    scene::Vector2 centre{r.x + r.width / 2, r.y + r.height / 2};
    ui::EventSystem::Instance().PointerDown(0, centre);
    ui::EventSystem::Instance().PointerUp(0, centre);
}

std::vector<gfx::Color> LaunchpadFlowsFixture::GreyedColors() const {
    std::vector<gfx::Color> colors;
    for (const auto& ref : Launchpad()->DisabledWhileRecordingObjects) {
        widgets::ColorAnimator* animator = ref.Get();
        ui::Graphic* graphic = nullptr;
        if (animator && animator->GetColorHolderType() == widgets::ColorHolderType::TEXT)
            graphic = animator->GetComponent<ui::Text>();
        else if (animator)
            graphic = animator->GetComponent<ui::Image>();
        // A missing animator or graphic yields -1 in each channel, which keeps the list aligned
        // with the objects and cannot match a real colour within the tolerance.
        colors.push_back(graphic ? graphic->GetColor() : gfx::Color{-1, -1, -1, -1});
    }
    return colors;
}

bool LaunchpadFlowsFixture::Near(const gfx::Color& a, const gfx::Color& b, float tolerance) {
    return std::fabs(a.r - b.r) <= tolerance && std::fabs(a.g - b.g) <= tolerance &&
           std::fabs(a.b - b.b) <= tolerance && std::fabs(a.a - b.a) <= tolerance;
}

void LaunchpadFlowsFixture::Record(double seconds) {
    Click(kRecordButton);
    ASSERT_TRUE(Launchpad()->IsRecording());
    // Time passes at 60 frames a second: 0.5 becomes 30 frames, and 0 only presses the button.
    Frames(static_cast<int>(std::lround(seconds * 60)));
}

void LaunchpadFlowsFixture::WaitForNaming() {
    // Both conditions matter: the naming panel has to be active and the length text filled in.
    ASSERT_TRUE(FramesUntil([this] {
        return Active(kNaming) && !SaveDialog().RecordLength().empty();
    })) << "the save dialog never named the recording";
}

}  // namespace screenstest
