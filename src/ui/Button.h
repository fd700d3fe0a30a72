#pragma once
// Button: a tap target. A press shows the graphics on its object pressed while held (the
// background of a text or icon button; Graphic::PressedColor); a click
// (press and release on the button without dragging away) runs the onClick listeners
// and raises OnClick. Registered as "Button".

#include "core/Event.h"
#include "scene/Component.h"
#include "scene/Listeners.h"

namespace ui {

class Button : public scene::Component {
  public:
    scene::Listeners onClick;
    core::Event<> OnClick;

    bool Interactable() const { return _interactable; }
    void SetInteractable(bool on);

    // Runs the click as a tap would.
    void Click();

    bool HandlesPointer() const override { return true; }
    bool OnPointerDown(const scene::PointerEvent&) override;
    bool OnPointerUp(const scene::PointerEvent&) override;
    bool OnPointerClick(const scene::PointerEvent&) override;

  protected:
    void OnDisable() override { SetPressed(false); }

  private:
    void SetPressed(bool pressed);
    bool _interactable = true;
    bool _pressed = false;
};

}  // namespace ui
