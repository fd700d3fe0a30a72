#pragma once
// The consent settings dialog, opened from the launchpad's settings button. A consent user
// sees the explanation, the two choices (set from the stored model) and saves them; any
// other user sees the purposes and partner links and closes the dialog. The back key
// closes it as its button does. The component sits on the dialog's own object
// (SettingsPanel), so what it shows is refreshed at every opening. Its Panel then takes the
// height of what it shows: the lowest shown object below the panel's top, ContentGap, and
// the buttons along its bottom edge, so neither kind of user sees an empty stretch.
// Registered as "GDPRSettingsController".

#include <string>

#include "core/Task.h"
#include "scene/Component.h"
#include "scene/Ref.h"
#include "scene/SceneObject.h"
#include "ui/Text.h"
#include "widgets/MyImageToggleButton.h"

namespace services {

class GDPRSettingsController : public scene::Component {
  public:
    scene::Ref<scene::SceneObject> SettingsPanel;
    scene::Ref<widgets::MyImageToggleButton> AdvertisingToggle;
    scene::Ref<widgets::MyImageToggleButton> SupportAndAnalyticsToggle;
    scene::Ref<ui::Text> TextDescriptionText;
    scene::Ref<ui::Text> AdvertisingText;
    scene::Ref<ui::Text> SupportAndAnalyticsText;
    scene::Ref<ui::Text> OkButtonText;
    std::string GdprUser = "SAVE";
    std::string NotGdprUser = "OK";
    // The dialog's panel, fitted to its content at every opening (none: left as authored).
    scene::Ref<scene::SceneObject> Panel;
    float ContentGap = 48;

    // Opens the dialog and completes once it is closed (checked every 100 ms), hidden
    // again. Also completes when the dialog is hidden or destroyed some other way.
    core::Task<void> ShowDialog();
    // A consent user's toggles become the stored model; then the dialog closes.
    void OnOkButton();
    void OpenPPLink();
    void OpenCopyrightLink();

    bool Done() const { return _done; }

  protected:
    void OnEnable() override;
    void Update() override;

  private:
    void FitPanel();
    bool _done = false;
};

}  // namespace services
