#include "screens/BackButtonCatcher.h"

#include "services/AnalyticsHelper.h"
#include "ui/Input.h"

namespace screens {

void BackButtonCatcher::Update() {
    if (ui::Input::BackPressedThisFrame())
        OnBackPressed();
}

void BackButtonCatcher::OnBackPressed() {
    for (const auto& ref : objectsHandlingBack) {
        scene::SceneObject* object = ref.Get();
        if (object && object->ActiveInHierarchy())
            return;
    }
    services::AnalyticsHelper::BACK_PRESSED();
    bool closed = false;
    // A panel only counts as open when it is visible, i.e. active in the hierarchy.
    for (const auto& ref : objectsToDisable) {
        scene::SceneObject* object = ref.Get();
        if (object && object->ActiveInHierarchy()) {
            object->SetActive(false);
            closed = true;
        }
    }
    if (!closed)
        exitAction.Invoke();
}

}  // namespace screens
