#pragma once
// MyColoredToggleButton: an on/off button that shows its state by the colour of its
// text. It reacts when the pointer goes down (not on release): the state flips first, then
// onDeactivate (was on) or onActivate (was off) runs, then the text colour follows.

#include "gfx/Color.h"
#include "scene/Component.h"
#include "scene/Listeners.h"
#include "scene/Ref.h"
#include "ui/Text.h"

namespace widgets {

class MyColoredToggleButton : public scene::Component {
  public:
    bool isActive = false;
    gfx::Color activeColor{1, 1, 1, 1};
    gfx::Color inactiveColor{1, 1, 1, 1};
    scene::Listeners onActivate;
    scene::Listeners onDeactivate;
    // The first text on the object or among its children, found when the component starts.
    scene::Ref<ui::Text> bg;

    // Off, runs onDeactivate (also when already off), updates the colour.
    void Deactivate();

    bool HandlesPointer() const override { return true; }
    bool OnPointerDown(const scene::PointerEvent&) override;

  protected:
    void Start() override;

  private:
    void UpdateColor();
};

}  // namespace widgets
