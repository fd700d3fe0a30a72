#pragma once
// RectTransform: where a scene object sits inside its parent's rectangle. Every scene
// object owns exactly one. Coordinates are y up, origin lower left, in units of the
// reference canvas (1080 x 1920); roots are laid out inside the canvas rectangle.
//
// The object's rectangle is computed from its parent's (top-down, on demand):
//   anchor box   = parent rect min + parent size * anchorMin .. anchorMax
//   size         = anchor box size + sizeDelta
//   pivot point  = anchor box min + anchor box size * pivot + anchoredPosition
//   rect         = pivot point - size * pivot, with that size
// offsetMin / offsetMax are the distances of the rect's corners from the anchor box's
// corners (another way to set anchoredPosition and sizeDelta). Scale and rotation
// (degrees, counter-clockwise about the screen normal) apply about the pivot and
// compose down the tree; z is the local depth, added up the tree.

#include <array>

#include "scene/Affine2.h"
#include "scene/Rect.h"
#include "scene/Vector2.h"

namespace scene {

class SceneObject;

class RectTransform {
  public:
    static constexpr float kCanvasWidth = 1080;
    static constexpr float kCanvasHeight = 1920;
    static constexpr Rect CanvasRect() { return {0, 0, kCanvasWidth, kCanvasHeight}; }

    explicit RectTransform(SceneObject* owner) : _owner(owner) {}
    RectTransform(const RectTransform&) = delete;
    RectTransform& operator=(const RectTransform&) = delete;

    SceneObject* Owner() const { return _owner; }

    Vector2 anchorMin{0.5f, 0.5f};
    Vector2 anchorMax{0.5f, 0.5f};
    Vector2 pivot{0.5f, 0.5f};
    Vector2 anchoredPosition{0, 0};
    Vector2 sizeDelta{100, 100};
    float z = 0;
    Vector3 localScale{1, 1, 1};
    float rotation = 0;  // degrees, counter-clockwise

    Vector2 OffsetMin() const;
    Vector2 OffsetMax() const;
    // Setting one offset keeps the other corner where it is.
    void SetOffsetMin(Vector2 v);
    void SetOffsetMax(Vector2 v);
    // Anchors to the parent's edges and fills it (offsets zero).
    void Stretch();
    // Sets the anchors to (a, a) keeping sizeDelta; common for fixed-size items.
    void SetAnchors(Vector2 min, Vector2 max) {
        anchorMin = min;
        anchorMax = max;
    }

    // The rect in the parent's rect space (parent rect given in the same space).
    Rect RectIn(const Rect& parentRect) const;
    // The parent's rect in its own local space (or the canvas rect for a root).
    Rect ParentRect() const;
    // The object's rect in its own local space: the pivot is the origin.
    Rect LocalRect() const;
    // Size of the rect (width, height) before scaling.
    Vector2 Size() const { return LocalRect().Size(); }

    // Local space -> parent local space (the parent's pivot is the parent's origin; for a
    // root, canvas coordinates).
    Affine2 LocalToParent() const;
    // Local space -> canvas.
    Affine2 LocalToCanvas() const;
    Affine2 CanvasToLocal() const { return LocalToCanvas().Inverse(); }

    // The four corners on the canvas: lower-left, upper-left, upper-right, lower-right.
    std::array<Vector2, 4> CanvasCorners() const;
    // The axis-aligned bounds of the corners on the canvas (exact without rotation).
    Rect CanvasRectBounds() const;
    // The pivot point on the canvas.
    Vector2 CanvasPivot() const;
    // Whether a canvas point lies inside the (possibly rotated and scaled) rect.
    bool ContainsCanvasPoint(Vector2 p) const;
    // Sum of the z values from the root down to this object.
    float CanvasZ() const;
    // The product of the scales from the root down (x, y).
    Vector2 LossyScale() const;

  private:
    SceneObject* _owner;
};

}  // namespace scene
