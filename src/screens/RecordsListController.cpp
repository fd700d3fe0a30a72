/*
 * Leaves the records list for the launchpad, or does nothing when no main scene controller exists.
 */
#include "screens/RecordsListController.h"

#include "screens/LaunchpadController.h"
#include "screens/MainSceneController.h"

namespace screens {

void RecordsListController::OnXBtnClick() {
    if (MainSceneController* main = MainSceneController::Instance())
        main->ShowScreen<LaunchpadController>();
}

}  // namespace screens
