#include "scene/RectTransform.h"

#include <algorithm>

#include "scene/SceneObject.h"

namespace scene {

Vector2 RectTransform::OffsetMin() const {
    return anchoredPosition - sizeDelta.Scale(pivot);
}

Vector2 RectTransform::OffsetMax() const {
    return anchoredPosition + sizeDelta.Scale({1 - pivot.x, 1 - pivot.y});
}

void RectTransform::SetOffsetMin(Vector2 v) {
    const Vector2 max = OffsetMax();
    sizeDelta = max - v;
    anchoredPosition = v + sizeDelta.Scale(pivot);
}

void RectTransform::SetOffsetMax(Vector2 v) {
    const Vector2 min = OffsetMin();
    sizeDelta = v - min;
    anchoredPosition = min + sizeDelta.Scale(pivot);
}

void RectTransform::Stretch() {
    anchorMin = {0, 0};
    anchorMax = {1, 1};
    anchoredPosition = {0, 0};
    sizeDelta = {0, 0};
}

Rect RectTransform::RectIn(const Rect& parentRect) const {
    const Vector2 aMin = parentRect.Min() + parentRect.Size().Scale(anchorMin);
    const Vector2 aMax = parentRect.Min() + parentRect.Size().Scale(anchorMax);
    const Vector2 aSize = aMax - aMin;
    const Vector2 size = aSize + sizeDelta;
    const Vector2 pivotPoint = aMin + aSize.Scale(pivot) + anchoredPosition;
    const Vector2 min = pivotPoint - size.Scale(pivot);
    return {min.x, min.y, size.x, size.y};
}

Rect RectTransform::ParentRect() const {
    const SceneObject* parent = _owner ? _owner->Parent() : nullptr;
    return parent ? parent->Rect().LocalRect() : CanvasRect();
}

Rect RectTransform::LocalRect() const {
    const Rect r = RectIn(ParentRect());
    return {-r.width * pivot.x, -r.height * pivot.y, r.width, r.height};
}

Affine2 RectTransform::LocalToParent() const {
    const Rect r = RectIn(ParentRect());
    const Vector2 pivotPoint = r.Min() + r.Size().Scale(pivot);
    return Affine2::Translation(pivotPoint) * Affine2::Rotation(rotation) *
           Affine2::Scaling({localScale.x, localScale.y});
}

Affine2 RectTransform::LocalToCanvas() const {
    const SceneObject* parent = _owner ? _owner->Parent() : nullptr;
    if (!parent)
        return LocalToParent();
    return parent->Rect().LocalToCanvas() * LocalToParent();
}

std::array<Vector2, 4> RectTransform::CanvasCorners() const {
    const Rect r = LocalRect();
    const Affine2 m = LocalToCanvas();
    return {m.Apply({r.x, r.y}), m.Apply({r.x, r.y + r.height}),
            m.Apply({r.x + r.width, r.y + r.height}), m.Apply({r.x + r.width, r.y})};
}

Rect RectTransform::CanvasRectBounds() const {
    const auto c = CanvasCorners();
    float minX = c[0].x, minY = c[0].y, maxX = c[0].x, maxY = c[0].y;
    for (const auto& p : c) {
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

Vector2 RectTransform::CanvasPivot() const {
    return LocalToCanvas().Apply({0, 0});
}

bool RectTransform::ContainsCanvasPoint(Vector2 p) const {
    const Affine2 m = LocalToCanvas();
    if (m.a * m.d - m.b * m.c == 0)
        return false;
    return LocalRect().Contains(m.Inverse().Apply(p));
}

float RectTransform::CanvasZ() const {
    float sum = 0;
    for (const SceneObject* o = _owner; o; o = o->Parent())
        sum += o->Rect().z;
    return sum;
}

Vector2 RectTransform::LossyScale() const {
    Vector2 s{1, 1};
    for (const SceneObject* o = _owner; o; o = o->Parent())
        s = s.Scale({o->Rect().localScale.x, o->Rect().localScale.y});
    return s;
}

}  // namespace scene
