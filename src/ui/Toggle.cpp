/*
 * Stores the on state, mirrors it in the graphic's active flag and, unless told not to, notifies
 * listeners after both are updated.
 */
#include "ui/Toggle.h"

namespace ui {

void Toggle::SetIsOn(bool on) {
    if (on == _isOn)
        return;
    _isOn = on;
    UpdateGraphic();
    // A listener may destroy this toggle, so the reference is checked before the second event is
    // touched.
    scene::Ref<Toggle> self(this);
    onValueChanged.Invoke1(_isOn);
    if (self)
        OnValueChanged.Raise(_isOn);
}

void Toggle::SetIsOnWithoutNotify(bool on) {
    _isOn = on;
    UpdateGraphic();
}

bool Toggle::OnPointerClick(const scene::PointerEvent&) {
    if (!interactable)
        return false;
    SetIsOn(!_isOn);
    return true;
}

void Toggle::UpdateGraphic() {
    if (scene::SceneObject* g = graphic.Get())
        g->SetActive(_isOn);
}

}  // namespace ui
