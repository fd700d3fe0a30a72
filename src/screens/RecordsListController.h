#pragma once
// The records list screen of the main scene (its contents come with the record store).
// Its X button returns to the launchpad screen.

#include "scene/Component.h"

namespace screens {

class RecordsListController : public scene::Component {
  public:
    void OnXBtnClick();
};

}  // namespace screens
