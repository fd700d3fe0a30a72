#pragma once
// Slider: a value between minValue and maxValue set by pressing or dragging along its
// direction (taking the handle keeps it under the finger). The fill rect grows from the start edge
// to the value and the handle rect sits at the value (both by their anchors along the axis).
// SetValue notifies (onValueChanged listeners, then OnValueChanged) when the value changes;
// SetValueWithoutNotify does not. Registered as "Slider".

#include "core/Event.h"
#include "scene/Component.h"
#include "scene/Listeners.h"
#include "scene/Ref.h"
#include "scene/SceneObject.h"

namespace ui {

class Slider : public scene::Component {
  public:
    enum class Direction { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

    float minValue = 0;
    float maxValue = 1;
    bool wholeNumbers = false;
    Direction direction = Direction::LeftToRight;
    scene::Ref<scene::SceneObject> fillRect;
    scene::Ref<scene::SceneObject> handleRect;
    bool interactable = true;
    scene::Listeners onValueChanged;
    core::Event<float> OnValueChanged;

    float Value() const { return _value; }
    void SetValue(float v);
    void SetValueWithoutNotify(float v);
    float NormalizedValue() const;
    void SetNormalizedValue(float t);
    void SetMinValue(float v);
    void SetMaxValue(float v);
    bool IsVertical() const {
        return direction == Direction::BottomToTop || direction == Direction::TopToBottom;
    }
    bool IsReversed() const {
        return direction == Direction::RightToLeft || direction == Direction::TopToBottom;
    }

    // Positions the fill and the handle for the current value.
    void UpdateVisuals();

    bool HandlesPointer() const override { return true; }
    bool OnPointerDown(const scene::PointerEvent&) override;
    bool OnDrag(const scene::PointerEvent&) override;
    bool OnPointerUp(const scene::PointerEvent&) override { return true; }

  protected:
    void OnEnable() override { UpdateVisuals(); }

  private:
    float Clamp(float v) const;
    void Set(float v, bool notify);
    void SetFromPointer(scene::Vector2 canvasPoint);
    float _value = 0;
    scene::Vector2 _grabOffset{0, 0};
};

}  // namespace ui
