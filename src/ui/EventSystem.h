#pragma once
// EventSystem: routes pointer events (reference-canvas positions) through the scene.
//  - A press hits the topmost raycast target under the point (reverse draw order, masks
//    and scroll views clip), then bubbles up the parents to the first live component
//    whose HandlesPointer() is true and whose OnPointerDown returns true. That component
//    gets this pointer's drags and its up.
//  - When the pointer has moved further than the drag threshold and the pressed
//    component does not use the drags (OnDrag returns false), the nearest DragHandler
//    above the hit (a scroll view) takes the gesture over; no click follows.
//  - A click is an up on the pressed component's object (or inside it) without a drag
//    hand-off and within the threshold.
// Each pointer id is tracked on its own, so several fingers can hold several targets.
// A mouse wheel goes to the innermost active scroll view above the hit.

#include <map>
#include <optional>

#include "scene/Component.h"
#include "scene/PointerEvent.h"
#include "scene/Ref.h"

namespace ui {

class Graphic;
class InputField;

// A component that can take a drag gesture over from a pressed child (scroll views).
class DragHandler {
  public:
    virtual ~DragHandler() = default;
    // A press landed on something inside (a glide stops here).
    virtual void OnPotentialDrag(const scene::PointerEvent&) {}
    virtual void OnBeginDrag(const scene::PointerEvent&) = 0;
    virtual void OnDragMove(const scene::PointerEvent&) = 0;
    virtual void OnEndDrag(const scene::PointerEvent&) = 0;
};

class EventSystem {
  public:
    static constexpr float kDragThreshold = 20;  // reference units

    static EventSystem& Instance();

    void PointerDown(int id, scene::Vector2 canvasPoint);
    void PointerMove(int id, scene::Vector2 canvasPoint);
    void PointerUp(int id, scene::Vector2 canvasPoint);
    void CancelAll();
    // A mouse wheel turned over the point: the innermost scroll view under it scrolls
    // (notches > 0: away from the user). False when there is none.
    bool Wheel(scene::Vector2 canvasPoint, float notches);

    // The topmost raycast graphic under a canvas point, or null.
    Graphic* Raycast(scene::Vector2 canvasPoint) const;
    // The component holding a pointer, or null.
    scene::Component* PressedBy(int id) const;
    bool IsPointerDown(int id) const { return _pointers.count(id) > 0; }

    // The input field that receives typed text (null: none).
    InputField* Focused() const { return _focus.Get(); }
    void SetFocus(InputField* field);

    void ResetForTests();

  private:
    struct Pointer {
        scene::Ref<scene::Component> pressed;
        scene::Ref<scene::Component> dragger;   // the DragHandler candidate
        scene::Ref<scene::Component> dragging;  // set once the drag was handed over
        scene::Vector2 pressPosition;
        scene::Vector2 last;
        bool beyondThreshold = false;
    };
    std::map<int, Pointer> _pointers;
    scene::Ref<InputField> _focus;
};

}  // namespace ui
