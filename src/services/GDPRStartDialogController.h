#pragma once
// The consent start dialog: shown once by the consent service during start-up to a
// consent user. The first page holds the privacy-policy toggle (OK confirms only while it
// is on, and the OK button's colour follows it) and the two purpose toggles; the second
// page describes the purposes with their partners as links. There is no cancel.
// Registered as "GDPRStartDialogController".

#include "core/Task.h"
#include "gfx/Color.h"
#include "scene/Component.h"
#include "scene/Ref.h"
#include "scene/SceneObject.h"
#include "services/GDPRService.h"
#include "ui/Button.h"
#include "ui/Text.h"
#include "widgets/MyImageToggleButton.h"

namespace services {

class GDPRStartDialogController : public scene::Component {
  public:
    static constexpr float OK_BUTTON_FADE_SECONDS = 1.0f;

    scene::Ref<scene::SceneObject> MainPanel;
    // Carries a ColorAnimator on its object or below it.
    scene::Ref<ui::Button> OkButton;
    scene::Ref<widgets::MyImageToggleButton> AdvToggle;
    scene::Ref<widgets::MyImageToggleButton> SupportToggle;
    scene::Ref<widgets::MyImageToggleButton> PPToggle;
    gfx::Color OkButtonActiveColor{60 / 255.0f, 120 / 255.0f, 1, 1};
    gfx::Color OkButtonInctiveColor{36 / 255.0f, 40 / 255.0f, 54 / 255.0f, 1};
    scene::Ref<scene::SceneObject> PurposesPanel;
    scene::Ref<ui::Text> AdvertisingText;
    scene::Ref<ui::Text> SupportAndAnalyticsText;

    // Fills the partner links, shows the first page and completes with the two purpose
    // toggles' states once the user has confirmed (checked every 100 ms), hiding the
    // dialog. Fails if the dialog is destroyed first.
    core::Task<GDPRService::GDPRModel> ShowDialog();
    // Confirms, if PPToggle is on; otherwise does nothing.
    void OnOkButton();
    void ShowPurposesPanel();
    void ShowMainPanel();
    void OpenPPLink();
    void OnPPToggleOn();
    void OnPPToggleOff();

    bool Done() const { return _done; }

  protected:
    void Awake() override;

  private:
    void HidePages();
    void AnimateOkButton(const gfx::Color& color);

    bool _done = false;
};

}  // namespace services
