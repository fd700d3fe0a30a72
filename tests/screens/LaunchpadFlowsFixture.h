#pragma once
// The launchpad's recording, navigation and settings flows in the real MainScene (the
// screens fixture: content made by the test, the engine on a manual-driver mixer, virtual
// time), with a private data directory for the recordings, the shared player on the same
// mixer and the analytics events the screens send. The first-recording tutorial counts as
// seen unless a test asks for it.

#include <string>
#include <vector>

#include "SessionFixture.h"
#include "gfx/Color.h"
#include "services/AnalyticsParameters.h"
#include "settings/RgbaColor.h"
#include "support/TempDir.h"

namespace engine {
class SoundEngineController;
}
namespace recordings {
class RecordButtonAndTimer;
class RecordSaveDialogController;
}  // namespace recordings

namespace screenstest {

class LaunchpadFlowsFixture : public SessionFixture {
  protected:
    static constexpr const char* kRecordButton =
        "MainScene/Launchpad/Transport/RecordSlot/RecordButton";
    static constexpr const char* kKits = "MainScene/Launchpad/TopBar/PresetsButton";
    static constexpr const char* kRecords = "MainScene/Launchpad/TopBar/RecordsButton";
    static constexpr const char* kSettings = "MainScene/Launchpad/TopBar/SettingsButton";
    static constexpr const char* kDialog = "MainScene/RecordSaveDialog";
    static constexpr const char* kNaming = "MainScene/RecordSaveDialog/Panel/StateDialog";
    static constexpr const char* kWaiting = "MainScene/RecordSaveDialog/Panel/StateConverting";

    // Opens MainScene on the standard test kit ("Trap", 120 bpm) with the tutorial seen.
    void OpenMainScene();

    engine::SoundEngineController& Engine() const;
    recordings::RecordButtonAndTimer& RecordButton() const;
    recordings::RecordSaveDialogController& SaveDialog() const;

    // A click as the control's own dispatch runs it (its listeners, then its event).
    void Click(const std::string& path);
    // A press and release at the middle of the object, through the pointer routing.
    void Tap(const std::string& path);
    // The colour of each control greyed while recording (DisabledWhileRecordingObjects).
    std::vector<gfx::Color> GreyedColors() const;
    static gfx::Color ToColor(const settings::RgbaColor& c) { return {c.r, c.g, c.b, c.a}; }
    static bool Near(const gfx::Color& a, const gfx::Color& b, float tolerance = 1e-3f);

    // Starts a recording with the record button and lets `seconds` pass.
    void Record(double seconds);
    // Runs frames until the save dialog names the fresh recording (its player has loaded
    // the file).
    void WaitForNaming();
};

}  // namespace screenstest
