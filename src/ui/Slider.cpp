#include "ui/Slider.h"

#include <algorithm>
#include <cmath>

namespace ui {

float Slider::Clamp(float v) const {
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
        UpdateVisuals();
        return;
    }
    _value = next;
    UpdateVisuals();
    if (notify) {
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
        setAxis(r.anchorMin, reversed ? 1 - t : 0);
        setAxis(r.anchorMax, reversed ? 1 : t);
    }
    if (scene::SceneObject* handle = handleRect.Get()) {
        auto& r = handle->Rect();
        setAxis(r.anchorMin, reversed ? 1 - t : t);
        setAxis(r.anchorMax, reversed ? 1 - t : t);
    }
}

void Slider::SetFromPointer(scene::Vector2 p) {
    // The track is the area the handle (or the fill) moves in.
    const scene::SceneObject* area = Object();
    if (handleRect && handleRect->Parent())
        area = handleRect->Parent();
    else if (fillRect && fillRect->Parent())
        area = fillRect->Parent();
    const scene::Vector2 local = area->Rect().CanvasToLocal().Apply(p);
    const scene::Rect r = area->Rect().LocalRect();
    float t = IsVertical() ? (r.height > 0 ? (local.y - r.y) / r.height : 0)
                           : (r.width > 0 ? (local.x - r.x) / r.width : 0);
    t = std::clamp(t, 0.0f, 1.0f);
    if (IsReversed())
        t = 1 - t;
    SetValue(minValue + (maxValue - minValue) * t);
}

bool Slider::OnPointerDown(const scene::PointerEvent& e) {
    if (!interactable)
        return false;
    // Grabbing the handle keeps it under the finger where it was taken (no jump); a press
    // on the track moves the value there.
    _grabOffset = {0, 0};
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
    SetFromPointer(e.position - _grabOffset);
    return true;
}

}  // namespace ui
