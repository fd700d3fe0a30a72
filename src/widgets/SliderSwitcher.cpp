#include "widgets/SliderSwitcher.h"

#include "scene/SceneObject.h"

namespace widgets {

namespace {

// The pivot's position in the parent's local space (the parent's pivot is the origin).
scene::Vector2 LocalPosition(const scene::RectTransform& r) {
    return r.LocalToParent().Apply({0, 0});
}

void SetLocalPosition(scene::RectTransform& r, scene::Vector2 p) {
    const scene::Vector2 now = LocalPosition(r);
    r.anchoredPosition = r.anchoredPosition + (p - now);
}

// Sets the rect's size along one axis, keeping its anchors.
void SetSizeAlongAxis(scene::RectTransform& r, bool vertical, float size) {
    const scene::Rect parent = r.ParentRect();
    if (vertical)
        r.sizeDelta.y = size - (r.anchorMax.y - r.anchorMin.y) * parent.height;
    else
        r.sizeDelta.x = size - (r.anchorMax.x - r.anchorMin.x) * parent.width;
}

}  // namespace

void SliderSwitcher::Awake() {
    _slider = scene::Ref<ui::Slider>(GetComponent<ui::Slider>());
}

void SliderSwitcher::UpdateSliderSense() {
    ui::Slider* slider = _slider.Get();
    if (!slider)
        return;
    scene::SceneObject* fill = slider->fillRect.Get();
    if (!fill)
        return;
    if (_sliderSize == 0) {
        const scene::Vector2 own = Object()->Rect().Size();
        const float range = slider->maxValue - slider->minValue;
        // A slider without a range has no scale; the bar stays empty rather than infinite.
        if (range != 0)
            _sliderSize = (isVertical ? own.y : own.x) / range;
    }
    auto& r = fill->Rect();
    r.rotation = 0;
    const scene::Vector2 local = LocalPosition(r);
    if (isVertical)
        r.pivot.y = local.y;
    else
        r.pivot.x = local.x;
    const float v = slider->Value();
    if (v > 0) {
        SetSizeAlongAxis(r, isVertical, _sliderSize * v);
    } else {
        r.rotation = 180;
        SetSizeAlongAxis(r, isVertical, -(_sliderSize * v));
    }
    SetLocalPosition(r, {0, 0});
}

}  // namespace widgets
