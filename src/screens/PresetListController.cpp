#include "screens/PresetListController.h"

#include "screens/LaunchpadController.h"
#include "screens/MainSceneController.h"

namespace screens {

void PresetListController::OnXBtnClick() {
    if (MainSceneController* main = MainSceneController::Instance())
        main->ShowScreen<LaunchpadController>();
}

}  // namespace screens
