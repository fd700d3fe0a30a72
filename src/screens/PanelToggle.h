#pragma once
// Shows and hides its own object from authored listeners (a button that opens a panel,
// the panel's close button). Registered as "PanelToggle".

#include "scene/Component.h"

namespace screens {

class PanelToggle : public scene::Component {
  public:
    void Show();
    void Hide();
    void Toggle();
};

}  // namespace screens
