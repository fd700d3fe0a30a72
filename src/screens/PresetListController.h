#pragma once
// The preset catalogue screen of the main scene (its contents come with the catalogue).
// Its X button returns to the launchpad screen.

#include "scene/Component.h"

namespace screens {

class PresetListController : public scene::Component {
  public:
    void OnXBtnClick();
};

}  // namespace screens
