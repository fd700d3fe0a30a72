/*
 * Computes positions on demand from the anchors, pivot, offsets and the parent's rect; results are
 * not cached, so a changed field shows in the next call. RectIn is the basic step. LocalRect and
 * LocalToParent apply it at one level, LocalToCanvas repeats it down the parent chain, and the
 * corner, bounds, pivot and hit-test queries use that matrix.
 */
#include "scene/RectTransform.h"

#include <algorithm>

#include "scene/SceneObject.h"

namespace scene {

Vector2 RectTransform::OffsetMin() const {
    // With pivot 0.5, sizeDelta 100 and position 0, the offsets are -50 and 50.
    return anchoredPosition - sizeDelta.Scale(pivot);
}

Vector2 RectTransform::OffsetMax() const {
    return anchoredPosition + sizeDelta.Scale({1 - pivot.x, 1 - pivot.y});
}

void RectTransform::SetOffsetMin(Vector2 v) {
    // The opposite corner is derived from the two fields overwritten below, so it must be read
    // first. From offsets -50 and 50, setting the minimum to -20 gives sizeDelta 70 and position
    // 15, and the maximum is still 50.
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
    // Along one axis, a parent 1080 wide with anchors 0 and 1, pivot 0.5, sizeDelta -40 and
    // position 0 gives size 1040, pivot point 540 and minimum 20.
    const Vector2 pivotPoint = aMin + aSize.Scale(pivot) + anchoredPosition;
    const Vector2 min = pivotPoint - size.Scale(pivot);
    return {min.x, min.y, size.x, size.y};
}

Rect RectTransform::ParentRect() const {
    const SceneObject* parent = _owner ? _owner->Parent() : nullptr;
    // LocalRect asks for its own parent's rect in turn, so this recurses up to the root.
    return parent ? parent->Rect().LocalRect() : CanvasRect();
}

Rect RectTransform::LocalRect() const {
    const Rect r = RectIn(ParentRect());
    return {-r.width * pivot.x, -r.height * pivot.y, r.width, r.height};
}

Affine2 RectTransform::LocalToParent() const {
    const Rect r = RectIn(ParentRect());
    const Vector2 pivotPoint = r.Min() + r.Size().Scale(pivot);
    // Applied from right to left: scale, rotate about the pivot (the local origin), then move the
    // pivot to its place in the parent.
    return Affine2::Translation(pivotPoint) * Affine2::Rotation(rotation) *
           Affine2::Scaling({localScale.x, localScale.y});
}

Affine2 RectTransform::LocalToCanvas() const {
    // One pass from the root down: each level's rect needs its parent's, so walking up
    // level by level would cost depth squared.
    constexpr int kMaxChain = 64;
    const RectTransform* chain[kMaxChain];
    int n = 0;
    for (const SceneObject* o = _owner; o; o = o->Parent()) {
        if (n == kMaxChain) {  // absurdly deep: fall back to the recursive form
            // Not null here: the loop has already stepped past 64 objects.
            const SceneObject* parent = _owner->Parent();
            return parent->Rect().LocalToCanvas() * LocalToParent();
        }
        chain[n++] = &o->Rect();
    }
    if (n == 0)
        return LocalToParent();
    Affine2 m;
    Rect parentRect = CanvasRect();
    for (int i = n - 1; i >= 0; --i) {
        const RectTransform& rt = *chain[i];
        const Rect r = rt.RectIn(parentRect);
        const Vector2 pivotPoint = r.Min() + r.Size().Scale(rt.pivot);
        m = m * Affine2::Translation(pivotPoint);
        if (rt.rotation != 0)
            m = m * Affine2::Rotation(rt.rotation);
        if (rt.localScale.x != 1 || rt.localScale.y != 1)
            m = m * Affine2::Scaling({rt.localScale.x, rt.localScale.y});
        // Children are laid out in a space whose origin is this object's pivot, the same rect that
        // LocalRect returns.
        parentRect = {-r.width * rt.pivot.x, -r.height * rt.pivot.y, r.width, r.height};
    }
    return m;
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
    // A scale of zero flattens the rect and leaves the matrix without an inverse.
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
