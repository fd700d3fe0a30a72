#pragma once
// Slider: a value between minValue and maxValue set by dragging along its direction. A press
// anywhere on the slider takes it without changing the value and a drag moves the value by
// the distance dragged (so a tap, or a finger that lands beside the handle, never makes it
// jump); with jumpToPress a press on the track sets the value there instead (a seek bar).
// An optional detent holds the value at detentValue while the drag passes near it, and a
// double tap can return it to resetValue. The fill rect grows from the start edge to the
// value and the handle rect sits at the value (both by their anchors along the axis).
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
    // A press on the track sets the value under the finger (a press on the handle still
    // keeps it where it was taken).
    bool jumpToPress = false;
    // While dragging, values within half of detentWidth (a fraction of the whole travel)
    // of detentValue snap to it; 0 turns the detent off.
    float detentValue = 0;
    float detentWidth = 0;
    // Two presses within kDoubleTapSeconds and kDoubleTapDistance set resetValue.
    bool resetOnDoubleTap = false;
    float resetValue = 0;
    static constexpr double kDoubleTapSeconds = 0.35;
    static constexpr float kDoubleTapDistance = 48;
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
    // The area the handle (or the fill) moves in.
    const scene::SceneObject* TrackArea() const;
    // Where a canvas point lies along the track, 0 at the start edge to 1 at the end
    // (unclamped, reversal not applied).
    float TrackPosition(scene::Vector2 canvasPoint) const;
    void SetFromPointer(scene::Vector2 canvasPoint);
    void SetFromTrack(float t);
    float _value = 0;
    scene::Vector2 _grabOffset{0, 0};
    // Relative drags: the pointer's track position and the value's normalised position
    // when the slider was taken.
    float _grabTrack = 0;
    float _grabNormalized = 0;
    // The last press, for double taps (time < 0: none yet).
    double _lastPressTime = -1;
    scene::Vector2 _lastPressPoint{0, 0};
};

}  // namespace ui
