#include "screens/TutorialController.h"

#include "core/Async.h"
#include "framework/TypeName.h"
#include "framework/Wait.h"
#include "os/KeyValueStore.h"

namespace screens {

namespace {
scene::Ref<TutorialController> g_instance;
}

TutorialController* TutorialController::Instance() {
    return g_instance.Get();
}

void TutorialController::Awake() {
    g_instance = this;
    _overlay = GetComponent<ui::Image>();
    if (_overlay)
        _overlay->SetEnabled(false);
}

std::string TutorialController::TutorKey() const {
    return std::string(PP_PREFIX) + framework::FullTypeName<scene::SceneObject>();
}

void TutorialController::ShowFirstRecordTutorIfNeeded() {
    core::Spawn(ShowFirstRecordTutor());
}

void TutorialController::Clicked() {
    _clicked = true;
}

core::Task<void> TutorialController::ShowFirstRecordTutor() {
    std::string key = TutorKey();
    auto& store = os::KeyValueStore::Instance();
    if (store.HasKey(key))
        co_return;
    // Written before the user has seen it all: shown at most once, even if the app closes.
    store.SetString(key, "");
    if (_overlay)
        _overlay->SetEnabled(true);
    _clicked = false;
    _showing = true;
    if (FirstRecordTutorPanel)
        FirstRecordTutorPanel->SetActive(true);
    scene::Ref<TutorialController> self(this);
    // Closing the panel another way (the back key) ends the tutorial as a tap would;
    // otherwise the overlay would stay up, catching every touch.
    auto clicked = framework::Wait::Until([self] {
        return !self || self->_clicked ||
               (self->FirstRecordTutorPanel && !self->FirstRecordTutorPanel->ActiveSelf());
    });
    co_await clicked;
    if (!self)
        co_return;
    if (FirstRecordTutorPanel)
        FirstRecordTutorPanel->SetActive(false);
    if (_overlay)
        _overlay->SetEnabled(false);
    _showing = false;
}

}  // namespace screens
