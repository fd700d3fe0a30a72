#include "ui/FocusNavigator.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "scene/SceneManager.h"
#include "scene/SceneObject.h"
#include "ui/Button.h"
#include "ui/EventSystem.h"
#include "ui/Graphic.h"
#include "ui/Image.h"
#include "ui/Input.h"
#include "ui/InputField.h"
#include "ui/ScrollView.h"
#include "ui/Slider.h"
#include "ui/Toggle.h"
#include "ui/Viewport.h"
#include "ui/VirtualLayout.h"

namespace ui {

namespace {

scene::Rect Bounds(const scene::Component& c) {
    return c.Object()->Rect().CanvasRectBounds();
}

bool HasPointerHandler(const scene::SceneObject& o) {
    for (size_t i = 0; i < o.ComponentCount(); ++i) {
        const scene::Component* c = o.ComponentAt(i);
        if (c->IsActiveAndEnabled() && c->HandlesPointer())
            return true;
    }
    return false;
}

// The object's one focus stop: its first focusable component.
scene::Component* FocusStopOf(const scene::SceneObject& o) {
    for (size_t i = 0; i < o.ComponentCount(); ++i) {
        scene::Component* c = o.ComponentAt(i);
        if (FocusNavigator::IsFocusable(*c))
            return c;
    }
    return nullptr;
}

// Focus stops below o (o included), depth first in hierarchy order, reachable or not.
void CollectStops(const scene::SceneObject& o, std::vector<scene::Component*>& out) {
    if (!o.ActiveInHierarchy() || o.IsDestroying())
        return;
    if (scene::Component* c = FocusStopOf(o))
        out.push_back(c);
    for (size_t i = 0; i < o.ChildCount(); ++i)
        CollectStops(*o.Child(i), out);
}

// Top to bottom by rows, left to right within a row. Two controls share a row when the
// centre of one lies within the vertical span of the other (canvas y points up).
void SortInReadingOrder(std::vector<scene::Component*>& controls) {
    struct Item {
        scene::Component* c;
        scene::Rect r;
        float Top() const { return r.y + r.height; }
        float MidY() const { return r.y + r.height / 2; }
    };
    std::vector<Item> items;
    items.reserve(controls.size());
    for (scene::Component* c : controls)
        items.push_back({c, Bounds(*c)});
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        return a.Top() != b.Top() ? a.Top() > b.Top() : a.r.x < b.r.x;
    });
    auto within = [](const Item& row, float y) { return y >= row.r.y && y <= row.Top(); };
    controls.clear();
    std::vector<Item> row;
    auto flush = [&] {
        std::stable_sort(row.begin(), row.end(),
                         [](const Item& a, const Item& b) { return a.r.x < b.r.x; });
        for (const Item& i : row)
            controls.push_back(i.c);
        row.clear();
    };
    for (const Item& item : items) {
        if (!row.empty() && !(within(row.front(), item.MidY()) || within(item, row.front().MidY())))
            flush();
        row.push_back(item);
    }
    flush();
}

scene::Vector2 Centre(const scene::Component& c) {
    return Bounds(c).Center();
}

// The scroll view (with an adapter) whose row holds the control, and that row.
ScrollView* ListOf(const scene::Component& control, scene::SceneObject** rowOut) {
    for (scene::SceneObject* row = control.Object(); row && row->Parent(); row = row->Parent()) {
        scene::SceneObject* content = row->Parent();
        scene::SceneObject* view = content->Parent();
        if (!view)
            continue;
        auto* list = view->GetComponent<ScrollView>();
        if (list && list->IsActiveAndEnabled() && list->Adapter() &&
            list->content.Get() == content) {
            *rowOut = row;
            return list;
        }
    }
    return nullptr;
}

// The innermost scroll view without an adapter (a long page) whose content holds the
// control: a control scrolled out of its viewport is still a stop, scrolled in when focused.
ScrollView* PageOf(const scene::Component& control) {
    for (scene::SceneObject* o = control.Object(); o && o->Parent(); o = o->Parent()) {
        scene::SceneObject* view = o->Parent();
        auto* page = view->GetComponent<ScrollView>();
        if (page && page->IsActiveAndEnabled() && !page->Adapter() && page->content.Get() == o)
            return page;
    }
    return nullptr;
}

// Scrolls as little as needed to show the whole item.
void ScrollIntoView(ScrollView& list, int index) {
    const VirtualLayoutParams p = list.LayoutParams();
    const ItemBox box = VirtualLayout::ItemRect(p, index);
    const float start = p.vertical ? box.y : box.x;
    const float length = p.vertical ? box.h : box.w;
    const float view = list.ViewportLength();
    const int line = index / std::max(1, p.columns);
    list.StopMovement();
    if (line == 0)
        list.SetScrollPosition(0);  // the padding before the first line comes along
    else if (line == VirtualLayout::Lines(p, list.ItemCount()) - 1)
        list.SetScrollPosition(list.MaxScroll());
    else if (start < list.ScrollPosition())
        list.SetScrollPosition(start);
    else if (start + length > list.ScrollPosition() + view)
        list.SetScrollPosition(start + length - view);
}

float CornerRadiusOf(const scene::SceneObject& o) {
    if (auto* image = o.GetComponent<Image>(); image && image->IsActiveAndEnabled())
        return image->CornerRadius();
    for (size_t i = 0; i < o.ChildCount(); ++i) {
        const scene::SceneObject* child = o.Child(i);
        if (!child->ActiveInHierarchy())
            continue;
        if (auto* image = child->GetComponent<Image>(); image && image->IsActiveAndEnabled())
            return image->CornerRadius();
    }
    return 0;
}

}  // namespace

FocusNavigator& FocusNavigator::Instance() {
    // Never destroyed: components freed during shutdown may still be asked about.
    static FocusNavigator* instance = new FocusNavigator();
    return *instance;
}

bool FocusNavigator::IsFocusable(const scene::Component& c) {
    const scene::SceneObject* o = c.Object();
    if (!o || !c.IsActiveAndEnabled() || o->IsDestroying())
        return false;
    if (auto* b = dynamic_cast<const Button*>(&c))
        return b->Interactable();
    if (auto* t = dynamic_cast<const Toggle*>(&c))
        return t->interactable;
    if (auto* s = dynamic_cast<const Slider*>(&c))
        return s->interactable;
    if (auto* f = dynamic_cast<const InputField*>(&c))
        return f->Interactable();
    return false;
}

bool FocusNavigator::IsReachable(const scene::Component& c) {
    const scene::SceneObject* o = c.Object();
    const scene::Rect r = Bounds(c);
    if (!(r.width > 0) || !(r.height > 0))
        return false;
    if (ScrollView* page = PageOf(c)) {
        // Off the page's viewport it can be scrolled in: what counts is that a press on the
        // page lands on the page, not on a panel above it.
        Graphic* hit =
            EventSystem::Instance().Raycast(page->Object()->Rect().CanvasRectBounds().Center());
        for (const scene::SceneObject* x = hit ? hit->Object() : nullptr; x; x = x->Parent())
            if (x == page->Object())
                return true;
        return false;
    }
    Graphic* hit = EventSystem::Instance().Raycast(r.Center());
    // The press bubbles up from the hit: it must reach the control before anything else
    // that takes presses.
    for (const scene::SceneObject* x = hit ? hit->Object() : nullptr; x; x = x->Parent()) {
        if (x == o)
            return true;
        if (HasPointerHandler(*x))
            return false;
    }
    return false;
}

std::vector<scene::Component*> FocusNavigator::Focusables() const {
    std::vector<scene::Component*> all;
    auto& sm = scene::SceneManager::Instance();
    for (scene::Scene* s : {&sm.ActiveScene(), &sm.PersistentScene()})
        for (size_t i = 0; i < s->RootCount(); ++i)
            CollectStops(*s->Root(i), all);
    std::erase_if(all, [](scene::Component* c) { return !IsReachable(*c); });
    SortInReadingOrder(all);
    return all;
}

scene::Component* FocusNavigator::Focused() const {
    scene::Component* c = _focused.Get();
    if (!c || !c->Object() || !c->Object()->ActiveInHierarchy() || !IsFocusable(*c) ||
        !IsReachable(*c))
        return nullptr;
    return c;
}

void FocusNavigator::SetFocus(scene::Component* control) {
    if (control && !IsFocusable(*control))
        control = nullptr;
    _focused = scene::Ref<scene::Component>(control);
    if (control)
        if (ScrollView* page = PageOf(*control))
            page->ScrollRectIntoView(Bounds(*control));
    auto* field = dynamic_cast<InputField*>(control);
    EventSystem& events = EventSystem::Instance();
    if (field) {
        if (!field->IsFocused())
            events.SetFocus(field);
    } else if (control && events.Focused()) {
        events.SetFocus(nullptr);  // Tab leaves the field that was typing
    }
}

void FocusNavigator::Clear() {
    _focused.Reset();
}

bool FocusNavigator::HandleKeyDown(const std::string& key) {
    if (key == "escape") {
        Clear();
        return false;  // still the back key
    }
    if (key == "tab")
        return MoveTab(Input::IsKeyDown("left shift") || Input::IsKeyDown("right shift") ? -1 : 1);
    scene::Component* focused = Focused();
    if (!focused)
        return false;
    const bool activate = key == "return" || key == "keypad enter" || key == "space";
    Direction d = Direction::Left;
    if (key == "left")
        d = Direction::Left;
    else if (key == "right")
        d = Direction::Right;
    else if (key == "up")
        d = Direction::Up;
    else if (key == "down")
        d = Direction::Down;
    else if (!activate)
        return false;
    if (auto* field = dynamic_cast<InputField*>(focused)) {
        // Typing: every key but Tab belongs to the field.
        if (field->IsFocused())
            return false;
        if (key == "space")
            return false;  // its text would land in the field it selected
        if (activate) {
            field->Select();
            return true;
        }
    }
    if (activate)
        Activate(*focused);
    else
        Arrow(*focused, d);
    return true;
}

bool FocusNavigator::MoveTab(int step) {
    std::vector<scene::Component*> order = Focusables();
    if (order.empty())
        return false;
    scene::Component* current = Focused();
    if (!current)
        current = EventSystem::Instance().Focused();  // a field focused by a press
    const auto at = std::find(order.begin(), order.end(), current);
    const int n = static_cast<int>(order.size());
    int next;
    if (at == order.end())
        next = step > 0 ? 0 : n - 1;
    else
        next = (static_cast<int>(at - order.begin()) + step + n) % n;
    SetFocus(order[static_cast<size_t>(next)]);
    return true;
}

void FocusNavigator::Activate(scene::Component& control) {
    const scene::Vector2 c = Centre(control);
    // As a tap's click: the control checks whether it is interactable.
    const scene::PointerEvent click{-1, c, {0, 0}, c};
    if (dynamic_cast<Button*>(&control) || dynamic_cast<Toggle*>(&control))
        control.OnPointerClick(click);
}

void FocusNavigator::Arrow(scene::Component& control, Direction d) {
    if (auto* s = dynamic_cast<Slider*>(&control)) {
        float step = (s->maxValue - s->minValue) / kSliderSteps;
        if (s->wholeNumbers)
            step = step < 0 ? std::min(-1.0f, std::round(step)) : std::max(1.0f, std::round(step));
        float sign = d == Direction::Right || d == Direction::Up ? 1.0f : -1.0f;
        // Along the slider's own axis the keys move the handle the way they point.
        const bool onAxis = s->IsVertical() ? d == Direction::Up || d == Direction::Down
                                            : d == Direction::Left || d == Direction::Right;
        if (onAxis && s->IsReversed())
            sign = -sign;
        s->SetValue(s->Value() + sign * step);
        return;
    }
    if (!MoveInList(control, d))
        MoveSpatially(control, d);
}

bool FocusNavigator::MoveInList(scene::Component& control, Direction d) {
    scene::SceneObject* row = nullptr;
    ScrollView* list = ListOf(control, &row);
    if (!list)
        return false;
    int index = -1;
    for (const auto& [i, o] : list->VisibleRows())
        if (o == row)
            index = i;
    if (index < 0)
        return false;
    const VirtualLayoutParams p = list->LayoutParams();
    const int columns = std::max(1, p.columns);
    const bool along = list->vertical ? d == Direction::Up || d == Direction::Down
                                      : d == Direction::Left || d == Direction::Right;
    // Across a one-column list the keys move within the row.
    if (!along && columns == 1)
        return false;
    const bool forward = d == Direction::Down || d == Direction::Right;
    const int target = index + (forward ? 1 : -1) * (along ? columns : 1);
    if (target < 0 || target >= list->ItemCount())
        return true;  // at the edge: the focus stays
    if (!along && target / columns != index / columns)
        return true;  // across a grid the focus stops at the line's ends
    std::vector<scene::Component*> here;
    CollectStops(*row, here);
    const size_t slot =
        static_cast<size_t>(std::find(here.begin(), here.end(), &control) - here.begin());
    ScrollIntoView(*list, target);
    scene::SceneObject* next = list->RowFor(target);
    if (!next)
        return true;
    std::vector<scene::Component*> there;
    CollectStops(*next, there);
    if (!there.empty())
        SetFocus(there[std::min(slot, there.size() - 1)]);
    return true;
}

void FocusNavigator::MoveSpatially(scene::Component& control, Direction d) {
    const scene::Vector2 from = Centre(control);
    scene::Component* best = nullptr;
    float bestScore = std::numeric_limits<float>::max();
    for (scene::Component* c : Focusables()) {
        if (c == &control)
            continue;
        const scene::Vector2 to = Centre(*c);
        const float dx = to.x - from.x, dy = to.y - from.y;  // y up
        float ahead = 0, aside = 0;
        switch (d) {
            case Direction::Right:
                ahead = dx, aside = dy;
                break;
            case Direction::Left:
                ahead = -dx, aside = dy;
                break;
            case Direction::Up:
                ahead = dy, aside = dx;
                break;
            case Direction::Down:
                ahead = -dy, aside = dx;
                break;
        }
        if (ahead < 1)
            continue;
        // Straight ahead beats nearer but off to the side.
        const float score = ahead + 2 * std::fabs(aside);
        if (score < bestScore) {
            bestScore = score;
            best = c;
        }
    }
    if (best)
        SetFocus(best);
}

void FocusNavigator::DrawRing(gfx::Canvas& canvas) const {
    const scene::Component* c = Focused();
    if (!c)
        return;
    const scene::Rect r = Bounds(*c);
    const gfx::RectF px = Viewport::ToPixels(r.x, r.y, r.width, r.height);
    const float s = Viewport::Scale();
    const float width = std::max(2.0f, kRingWidth * s);
    // Just outside the control, its corners following the control's own.
    const gfx::RectF ring{px.x - width, px.y - width, px.w + 2 * width, px.h + 2 * width};
    canvas.StrokeRoundedRect(ring, CornerRadiusOf(*c->Object()) * s + width, width, kRingColor);
}

void FocusNavigator::ResetForTests() {
    _focused.Reset();
}

}  // namespace ui
