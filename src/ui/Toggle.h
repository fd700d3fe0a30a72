#pragma once
// Toggle: an on/off switch flipped by a click. The optional graphic object is shown
// while on. SetIsOn notifies (onValueChanged with the new state, then OnValueChanged)
// when the state changes. Registered as "Toggle".

#include "core/Event.h"
#include "scene/Component.h"
#include "scene/Listeners.h"
#include "scene/Ref.h"
#include "scene/SceneObject.h"

namespace ui {

class Toggle : public scene::Component {
  public:
    scene::Ref<scene::SceneObject> graphic;
    bool interactable = true;
    scene::Listeners onValueChanged;
    core::Event<bool> OnValueChanged;

    bool IsOn() const { return _isOn; }
    void SetIsOn(bool on);
    void SetIsOnWithoutNotify(bool on);

    bool HandlesPointer() const override { return true; }
    bool OnPointerDown(const scene::PointerEvent&) override { return interactable; }
    bool OnPointerClick(const scene::PointerEvent&) override;

  protected:
    void OnEnable() override { UpdateGraphic(); }

  private:
    void UpdateGraphic();
    bool _isOn = false;
};

}  // namespace ui
