/*
 * Turns pointer events into a pressed look and click notifications; the pressed state is pushed to
 * the object's graphics, and taps go through Click().
 */
#include "ui/Button.h"

#include "scene/SceneObject.h"
#include "ui/Graphic.h"

namespace ui {

void Button::SetInteractable(bool on) {
    _interactable = on;
    if (!on)
        SetPressed(false);
}

void Button::Click() {
    // An onClick listener may destroy this button, so the member event is raised only while the
    // reference still holds.
    scene::Ref<Button> self(this);
    onClick.Invoke();
    if (self)
        OnClick.Raise();
}

void Button::SetPressed(bool pressed) {
    _pressed = pressed;
    if (!Object())
        return;
    for (Graphic* g : Object()->GetComponents<Graphic>())
        g->SetPressed(pressed);
}

bool Button::OnPointerDown(const scene::PointerEvent&) {
    if (!_interactable)
        return false;
    SetPressed(true);
    return true;
}

bool Button::OnPointerUp(const scene::PointerEvent&) {
    SetPressed(false);
    return true;
}

bool Button::OnPointerClick(const scene::PointerEvent&) {
    if (!_interactable)
        return false;
    Click();
    return true;
}

}  // namespace ui
