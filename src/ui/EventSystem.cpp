/*
 * Finds the graphic under a point, walks up its parents to choose a press target and a drag
 * candidate, and keeps both per pointer id until that pointer ends. Moves go to the pressed
 * component until a drag is handed over, then to the drag handler alone. Handlers may destroy
 * components or end pointers, so targets are kept as references that can turn null. Text focus is
 * set again on each press.
 */
#include "ui/EventSystem.h"

#include <cmath>

#include "scene/SceneManager.h"
#include "ui/Clipper.h"
#include "ui/FocusNavigator.h"
#include "ui/Graphic.h"
#include "ui/InputField.h"
#include "ui/ScrollView.h"

namespace ui {

namespace {

bool HasLiveClipper(const scene::SceneObject* o) {
    for (size_t i = 0; i < o->ComponentCount(); ++i) {
        scene::Component* c = o->ComponentAt(i);
        if (c->IsActiveAndEnabled() && dynamic_cast<Clipper*>(c))
            return true;
    }
    return false;
}

// Children are tried before the object's own graphics, and both loops run backwards, because what
// is drawn last lies on top. A live clipper whose rect misses p rules out the whole subtree, its
// own graphics included.
Graphic* RaycastObject(const scene::SceneObject* o, scene::Vector2 p) {
    if (!o->ActiveInHierarchy() || o->IsDestroying())
        return nullptr;
    if (HasLiveClipper(o) && !o->Rect().ContainsCanvasPoint(p))
        return nullptr;
    for (size_t i = o->ChildCount(); i-- > 0;) {
        if (Graphic* g = RaycastObject(o->Child(i), p))
            return g;
    }
    for (size_t i = o->ComponentCount(); i-- > 0;) {
        auto* g = dynamic_cast<Graphic*>(o->ComponentAt(i));
        if (g && g->IsActiveAndEnabled() && g->RaycastTarget() && g->Raycast(p))
            return g;
    }
    return nullptr;
}

float Distance(scene::Vector2 a, scene::Vector2 b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

}  // namespace

EventSystem& EventSystem::Instance() {
    // Never destroyed: components freed during shutdown may still end their focus here.
    static EventSystem* instance = new EventSystem();
    return *instance;
}

Graphic* EventSystem::Raycast(scene::Vector2 p) const {
    auto& sm = scene::SceneManager::Instance();
    // The persistent scene draws over the active one, so it is hit first.
    for (scene::Scene* s : {&sm.PersistentScene(), &sm.ActiveScene()}) {
        for (size_t i = s->RootCount(); i-- > 0;) {
            if (Graphic* g = RaycastObject(s->Root(i), p))
                return g;
        }
    }
    return nullptr;
}

scene::Component* EventSystem::PressedBy(int id) const {
    auto it = _pointers.find(id);
    return it == _pointers.end() ? nullptr : it->second.pressed.Get();
}

void EventSystem::SetFocus(InputField* field) {
    InputField* old = _focus.Get();
    if (old == field)
        return;
    // Stored before the callbacks run, so both of them already see the new field through
    // Focused().
    _focus = scene::Ref<InputField>(field);
    if (old)
        old->OnFocusLost();
    if (field)
        field->OnFocusGained();
}

bool EventSystem::Wheel(scene::Vector2 p, float notches) {
    Graphic* hit = Raycast(p);
    for (scene::SceneObject* o = hit ? hit->Object() : nullptr; o; o = o->Parent())
        if (auto* view = o->GetComponent<ScrollView>(); view && view->IsActiveAndEnabled()) {
            view->Wheel(notches);
            return true;
        }
    return false;
}

void EventSystem::PointerDown(int id, scene::Vector2 p) {
    // A second down for an id still held first ends the old press at its last position, so that
    // target gets its up.
    if (_pointers.count(id))
        PointerUp(id, _pointers[id].last);
    // Touch or mouse take over from the keyboard: the focus ring goes.
    FocusNavigator::Instance().Clear();
    Pointer ptr;
    ptr.pressPosition = p;
    ptr.last = p;
    scene::PointerEvent ev{id, p, {0, 0}, p};
    Graphic* hit = Raycast(p);
    scene::Component* pressed = nullptr;
    for (scene::SceneObject* o = hit ? hit->Object() : nullptr; o && !pressed; o = o->Parent()) {
        for (size_t i = 0; i < o->ComponentCount(); ++i) {
            scene::Component* c = o->ComponentAt(i);
            if (c->IsActiveAndEnabled() && c->HandlesPointer()) {
                scene::Ref<scene::Component> guard(c);
                if (c->OnPointerDown(ev)) {
                    pressed = guard.Get();
                    break;
                }
            }
        }
    }
    // The search starts again at the hit, so the drag candidate may sit below, on or above the
    // pressed object. The pressed component itself is skipped: it is offered the drags anyway.
    for (scene::SceneObject* o = hit ? hit->Object() : nullptr; o; o = o->Parent()) {
        scene::Component* found = nullptr;
        for (size_t i = 0; i < o->ComponentCount(); ++i) {
            scene::Component* c = o->ComponentAt(i);
            if (c != pressed && c->IsActiveAndEnabled() && dynamic_cast<DragHandler*>(c)) {
                found = c;
                break;
            }
        }
        if (found) {
            ptr.dragger = scene::Ref<scene::Component>(found);
            dynamic_cast<DragHandler*>(found)->OnPotentialDrag(ev);
            break;
        }
    }
    ptr.pressed = scene::Ref<scene::Component>(pressed);
    auto* field = dynamic_cast<InputField*>(pressed);
    // A press that lands on anything but an input field, or on nothing, clears the text focus.
    SetFocus(field);
    // Recorded after the handlers, so PressedBy(id) does not yet name the target inside its
    // OnPointerDown.
    _pointers[id] = ptr;
}

void EventSystem::PointerMove(int id, scene::Vector2 p) {
    auto it = _pointers.find(id);
    if (it == _pointers.end())
        return;
    Pointer& ptr = it->second;
    scene::PointerEvent ev{id, p, p - ptr.last, ptr.pressPosition};
    ptr.last = p;
    // The flag stays set: moving back near the press point does not make the gesture a click
    // again. An offset of (12, 16) is exactly 20 and still within; (15, 16), about 21.9, is
    // beyond.
    if (Distance(p, ptr.pressPosition) > kDragThreshold)
        ptr.beyondThreshold = true;
    if (scene::Component* d = ptr.dragging.Get()) {
        dynamic_cast<DragHandler*>(d)->OnDragMove(ev);
        return;
    }
    bool used = false;
    if (scene::Component* c = ptr.pressed.Get())
        used = c->OnDrag(ev);
    // The handler may have ended this pointer (e.g. by cancelling everything).
    it = _pointers.find(id);
    if (it == _pointers.end())
        return;
    Pointer& again = it->second;
    if (!used && again.beyondThreshold) {
        if (scene::Component* d = again.dragger.Get()) {
            again.dragging = again.dragger;
            auto* handler = dynamic_cast<DragHandler*>(d);
            handler->OnBeginDrag(ev);
            // The same event begins and moves the drag, so this step's delta counts, while earlier
            // deltas went only to the pressed component.
            handler->OnDragMove(ev);
        }
    }
}

void EventSystem::PointerUp(int id, scene::Vector2 p) {
    auto it = _pointers.find(id);
    if (it == _pointers.end())
        return;
    // Copied and erased before any handler runs, so a nested call for this id finds no pointer and
    // cannot end it twice.
    Pointer ptr = it->second;
    _pointers.erase(it);
    scene::PointerEvent ev{id, p, p - ptr.last, ptr.pressPosition};
    if (Distance(p, ptr.pressPosition) > kDragThreshold)
        ptr.beyondThreshold = true;
    if (scene::Component* d = ptr.dragging.Get())
        dynamic_cast<DragHandler*>(d)->OnEndDrag(ev);
    scene::Component* c = ptr.pressed.Get();
    if (!c)
        return;
    c->OnPointerUp(ev);
    // The pressed component gets its up even after a hand-off, but no click. Its reference is
    // tested again because OnPointerUp may have destroyed it.
    if (ptr.dragging || ptr.beyondThreshold || !ptr.pressed)
        return;
    Graphic* hit = Raycast(p);
    scene::SceneObject* pressedObject = ptr.pressed->Object();
    if (hit && pressedObject && hit->Object()->IsChildOf(pressedObject))
        ptr.pressed->OnPointerClick(ev);
}

void EventSystem::CancelAll() {
    // Handlers may change the map, so each round starts afresh from begin() instead of keeping an
    // iterator. Drags and presses are ended, without clicks.
    while (!_pointers.empty()) {
        auto it = _pointers.begin();
        Pointer ptr = it->second;
        const int id = it->first;
        _pointers.erase(it);
        scene::PointerEvent ev{id, ptr.last, {0, 0}, ptr.pressPosition};
        if (scene::Component* d = ptr.dragging.Get())
            dynamic_cast<DragHandler*>(d)->OnEndDrag(ev);
        if (scene::Component* c = ptr.pressed.Get())
            c->OnPointerUp(ev);
    }
}

// Drops the state silently: no ups, drag ends or focus callbacks are sent.
void EventSystem::ResetForTests() {
    _pointers.clear();
    _focus.Reset();
}

}  // namespace ui
