/*
 * Turns presses and drags into a value and shows that value through the anchors of the fill and
 * the handle. A pointer position becomes a fraction of the track, then a value, and each change of
 * value ends in Set, which limits it, refreshes the visuals and optionally notifies. A press
 * stores the grab state that later drag events measure from, so a drag relies on the press before
 * it.
 */
#include "ui/Slider.h"

#include <algorithm>
#include <cmath>

#include "core/FrameClock.h"

namespace ui {

float Slider::Clamp(float v) const {
    // std::clamp needs its bounds in order, and minValue may be the larger one.
    const float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
    v = std::clamp(v, lo, hi);
    if (wholeNumbers)
        v = std::round(v);
    return v;
}

void Slider::SetValue(float v) {
    Set(v, true);
}
void Slider::SetValueWithoutNotify(float v) {
    Set(v, false);
}

void Slider::SetMinValue(float v) {
    minValue = v;
    // Re-applies the current value to the new range: a value of 2 becomes 5, with a notification,
    // when the minimum rises to 5.
    Set(_value, true);
}

void Slider::SetMaxValue(float v) {
    maxValue = v;
    Set(_value, true);
}

float Slider::NormalizedValue() const {
    if (maxValue == minValue)
        return 0;
    return std::clamp((_value - minValue) / (maxValue - minValue), 0.0f, 1.0f);
}

void Slider::SetNormalizedValue(float t) {
    SetValue(minValue + (maxValue - minValue) * t);
}

void Slider::Set(float v, bool notify) {
    const float next = Clamp(v);
    if (next == _value) {
        // The range may have changed although the value did not, which moves the fill and the
        // handle.
        UpdateVisuals();
        return;
    }
    _value = next;
    UpdateVisuals();
    if (notify) {
        // A listener may destroy this slider, so the second event is raised only if the slider
        // still exists.
        scene::Ref<Slider> self(this);
        onValueChanged.Invoke1(_value);
        if (self)
            OnValueChanged.Raise(_value);
    }
}

void Slider::UpdateVisuals() {
    const float t = NormalizedValue();
    const bool vertical = IsVertical();
    const bool reversed = IsReversed();
    auto setAxis = [vertical](scene::Vector2& v, float value) { (vertical ? v.y : v.x) = value; };
    if (scene::SceneObject* fill = fillRect.Get()) {
        auto& r = fill->Rect();
        // Reversed, a fraction of 0.3 fills from 0.7 to 1 and puts the handle at 0.7.
        setAxis(r.anchorMin, reversed ? 1 - t : 0);
        setAxis(r.anchorMax, reversed ? 1 : t);
    }
    if (scene::SceneObject* handle = handleRect.Get()) {
        auto& r = handle->Rect();
        setAxis(r.anchorMin, reversed ? 1 - t : t);
        setAxis(r.anchorMax, reversed ? 1 - t : t);
    }
}

const scene::SceneObject* Slider::TrackArea() const {
    if (handleRect && handleRect->Parent())
        return handleRect->Parent();
    if (fillRect && fillRect->Parent())
        return fillRect->Parent();
    return Object();
}

float Slider::TrackPosition(scene::Vector2 p) const {
    const scene::SceneObject* area = TrackArea();
    const scene::Vector2 local = area->Rect().CanvasToLocal().Apply(p);
    const scene::Rect r = area->Rect().LocalRect();
    return IsVertical() ? (r.height > 0 ? (local.y - r.y) / r.height : 0)
                        : (r.width > 0 ? (local.x - r.x) / r.width : 0);
}

void Slider::SetFromTrack(float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    if (detentWidth > 0 && maxValue != minValue) {
        const float detent = (detentValue - minValue) / (maxValue - minValue);
        // With a range of 0 to 10, detentValue 5 and detentWidth 0.1, fractions between 0.45 and
        // 0.55 give exactly 5.
        if (std::fabs(t - detent) < 0.5f * detentWidth) {
            SetValue(detentValue);
            return;
        }
    }
    SetValue(minValue + (maxValue - minValue) * t);
}

void Slider::SetFromPointer(scene::Vector2 p) {
    float t = std::clamp(TrackPosition(p), 0.0f, 1.0f);
    if (IsReversed())
        t = 1 - t;
    SetFromTrack(t);
}

bool Slider::OnPointerDown(const scene::PointerEvent& e) {
    if (!interactable)
        return false;
    const double now = core::FrameClock::Instance().TimeSinceStart();
    const scene::Vector2 moved = e.position - _lastPressPoint;
    const bool doubleTap = resetOnDoubleTap && _lastPressTime >= 0 &&
                           now - _lastPressTime <= kDoubleTapSeconds &&
                           std::hypot(moved.x, moved.y) <= kDoubleTapDistance;
    // A third press starts a new pair rather than counting as another double tap.
    _lastPressTime = doubleTap ? -1 : now;
    _lastPressPoint = e.position;
    if (doubleTap)
        SetValue(resetValue);
    // Taken after a double tap's reset, so a relative drag continues from the reset value.
    _grabOffset = {0, 0};
    _grabTrack = TrackPosition(e.position);
    _grabNormalized = NormalizedValue();
    // A double tap stops here even with jumpToPress, or the press position would overwrite
    // resetValue.
    if (!jumpToPress || doubleTap)
        return true;
    // Grabbing the handle keeps it under the finger where it was taken (no jump); a press
    // on the track moves the value there.
    if (scene::SceneObject* handle = handleRect.Get()) {
        if (handle->ActiveInHierarchy() && handle->Rect().ContainsCanvasPoint(e.position)) {
            _grabOffset = e.position - handle->Rect().CanvasRectBounds().Center();
            return true;
        }
    }
    SetFromPointer(e.position);
    return true;
}

bool Slider::OnDrag(const scene::PointerEvent& e) {
    if (!interactable)
        return true;
    if (jumpToPress) {
        SetFromPointer(e.position - _grabOffset);
        return true;
    }
    // Measured from the press, not the previous event, so distance swallowed by the detent or by
    // rounding is not lost. Grabbed at 0.2 with the value at 0.5, a move to 0.3 gives 0.6, or 0.4
    // when reversed.
    const float moved = TrackPosition(e.position) - _grabTrack;
    SetFromTrack(_grabNormalized + (IsReversed() ? -moved : moved));
    return true;
}

}  // namespace ui
