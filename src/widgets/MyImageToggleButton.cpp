/*
 * Changes a stored on/off state, runs the listeners for the new state, and only then sets the
 * picture, from whatever state those listeners left behind.
 */
#include "widgets/MyImageToggleButton.h"

#include "scene/SceneObject.h"

namespace widgets {

void MyImageToggleButton::Awake() {
    _image = scene::Ref<ui::Image>(GetComponent<ui::Image>());
}

bool MyImageToggleButton::OnPointerDown(const scene::PointerEvent&) {
    const bool wasOn = _isActive;
    _isActive = !_isActive;
    // A listener may destroy this button; the reference then tests false and no member is touched.
    scene::Ref<MyImageToggleButton> self(this);
    (wasOn ? onDeactivate : onActivate).Invoke();
    if (self)
        UpdateImage();
    return true;
}

void MyImageToggleButton::SetActive(bool isActive, bool invokeListener) {
    _isActive = isActive;
    scene::Ref<MyImageToggleButton> self(this);
    if (invokeListener)
        (isActive ? onActivate : onDeactivate).Invoke();
    if (self)
        UpdateImage();
}

void MyImageToggleButton::UpdateImage() {
    if (ui::Image* image = _image.Get())
        image->SetSpriteRef(_isActive ? activeSprite : inactiveSprite);
}

}  // namespace widgets
