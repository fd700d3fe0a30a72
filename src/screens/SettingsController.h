#pragma once
// The settings panel of the main scene: the app's name and version, a consent toggle with
// a status line, and the privacy-policy and copyright links opened in the system browser.

#include <string>

#include "scene/Component.h"
#include "scene/Ref.h"
#include "ui/Text.h"
#include "ui/Toggle.h"

namespace screens {

class SettingsController : public scene::Component {
  public:
    scene::Ref<ui::Toggle> GDPRToggle;
    scene::Ref<ui::Text> StatusBar;
    // Shows "LoopGrid <version>" (os::AppInfo::Version) when the panel shows.
    scene::Ref<ui::Text> VersionText;
    std::string NotifaString;

    // Invoked when GDPRToggle is used: logs its state and shows the notice.
    void Toggle();
    void OpenPPLink();
    void OpenCopyrightLink();
    // Back to the launchpad screen.
    void OnXBtnClick();

  protected:
    void OnEnable() override;
};

}  // namespace screens
