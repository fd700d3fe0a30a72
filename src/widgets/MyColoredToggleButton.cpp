/*
 * Flips a flag on pointer down, runs the matching listeners, then colours the text from the flag's
 * current value, so a change made by a listener shows too.
 */
#include "widgets/MyColoredToggleButton.h"

#include "scene/SceneObject.h"

namespace widgets {

void MyColoredToggleButton::Start() {
    bg = scene::Ref<ui::Text>(Object()->GetComponentInChildren<ui::Text>(true));
    UpdateColor();
}

bool MyColoredToggleButton::OnPointerDown(const scene::PointerEvent&) {
    const bool wasOn = isActive;
    isActive = !isActive;
    // Listeners may destroy this button; the reference tells whether its members can still be
    // used.
    scene::Ref<MyColoredToggleButton> self(this);
    (wasOn ? onDeactivate : onActivate).Invoke();
    if (self)
        UpdateColor();
    return true;
}

void MyColoredToggleButton::Deactivate() {
    isActive = false;
    scene::Ref<MyColoredToggleButton> self(this);
    onDeactivate.Invoke();
    if (self)
        UpdateColor();
}

void MyColoredToggleButton::UpdateColor() {
    if (ui::Text* t = bg.Get())
        t->SetColor(isActive ? activeColor : inactiveColor);
}

}  // namespace widgets
