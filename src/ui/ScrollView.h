#pragma once
// ScrollView: a clipped viewport (its own rect) over a content object that scrolls along
// one axis by dragging, with inertia. With an adapter it is a virtualised list or grid:
// only the rows that intersect the viewport exist as active objects; rows leaving the
// viewport are deactivated and reused (rebound) for items coming in. Smooth scrolling to
// an item eases in and out over a duration. Without an adapter it scrolls the content
// object by its own size. A mouse wheel over it scrolls it too. Registered as "ScrollView".

#include <functional>
#include <map>
#include <vector>

#include "core/Event.h"
#include "scene/Component.h"
#include "scene/Ref.h"
#include "scene/SceneObject.h"
#include "ui/Clipper.h"
#include "ui/EventSystem.h"
#include "ui/ScrollViewAdapter.h"
#include "ui/VirtualLayout.h"

namespace ui {

class ScrollView : public scene::Component, public Clipper, public DragHandler {
  public:
    bool vertical = true;
    scene::Ref<scene::SceneObject> content;  // created ("Content") when not authored
    scene::Vector2 itemSize{0, 0};
    scene::Vector2 spacing{0, 0};
    float padLeft = 0, padRight = 0, padTop = 0, padBottom = 0;
    int columns = 1;  // cells across the scroll axis; 0 = as many as fit
    bool inertia = true;
    float decelerationRate = 0.135f;  // share of the velocity left after one second
    // Reference units one notch of a mouse wheel scrolls.
    static constexpr float kWheelStep = 120;

    // Not owned; the adapter must outlive its use (components clear it in OnDestroy).
    void SetAdapter(ScrollViewAdapter* adapter);
    ScrollViewAdapter* Adapter() const { return _adapter; }
    // The items changed: every visible row is rebound, the scroll position is kept within
    // the new content. keepVelocity keeps a fling going.
    void NotifyDataChanged(bool keepVelocity = true);
    int ItemCount() const { return _count; }

    // Distance scrolled from the content start (top, or left), 0 .. MaxScroll().
    float ScrollPosition() const { return _scroll; }
    void SetScrollPosition(float position);
    float MaxScroll() const;
    float ViewportLength() const;
    float Velocity() const { return _velocity; }
    void StopMovement();
    // A mouse wheel over the view: notches > 0 turn away from the user (towards the start).
    void Wheel(float notches);
    // Scrolls as little as needed to show the canvas rect (a control in the content) whole.
    void ScrollRectIntoView(const scene::Rect& canvasRect);

    // Scrolls so that the point itemPivot (0 = start, 1 = end) of item `index` sits at
    // normalizedOffset x viewport from the viewport's start (clamped to the content),
    // easing over `seconds`. While an animation runs a new one is refused (false) unless
    // overrideCurrent. onDone runs when it arrives.
    bool SmoothScrollTo(int index, float seconds, float normalizedOffset = 0, float itemPivot = 0,
                        std::function<void()> onDone = {}, bool overrideCurrent = false);
    void ScrollTo(int index, float normalizedOffset = 0, float itemPivot = 0);
    bool IsAnimating() const { return _animating; }

    // The rows bound now, by item index.
    std::vector<std::pair<int, scene::SceneObject*>> VisibleRows() const;
    scene::SceneObject* RowFor(int index) const;
    // Row views made so far (visible plus pooled).
    int CreatedRowCount() const { return _created; }
    VirtualLayoutParams LayoutParams() const;

    core::Event<float> OnScrolled;

    bool HandlesPointer() const override { return true; }
    bool OnPointerDown(const scene::PointerEvent&) override;
    bool OnDrag(const scene::PointerEvent&) override;
    bool OnPointerUp(const scene::PointerEvent&) override;
    void OnPotentialDrag(const scene::PointerEvent&) override { StopMovement(); }
    void OnBeginDrag(const scene::PointerEvent&) override;
    void OnDragMove(const scene::PointerEvent&) override;
    void OnEndDrag(const scene::PointerEvent&) override;

  protected:
    void Awake() override;
    void Update() override;

  private:
    void EnsureContent();
    void ResolveItemSize();
    void LayoutContent();
    void RefreshVisible();
    void ApplyScroll(float position);
    void PlaceRow(scene::SceneObject& row, int index) const;
    float ContentLength() const;

    ScrollViewAdapter* _adapter = nullptr;
    int _count = 0;
    float _scroll = 0;
    float _velocity = 0;
    float _dragAccum = 0;
    bool _dragging = false;
    bool _animating = false;
    float _animFrom = 0, _animTo = 0;
    double _animStart = 0, _animDuration = 0;
    std::function<void()> _animDone;
    scene::Vector2 _resolvedItemSize{0, 0};
    std::map<int, scene::Ref<scene::SceneObject>> _visible;
    std::vector<scene::Ref<scene::SceneObject>> _pool;
    int _created = 0;
};

}  // namespace ui
