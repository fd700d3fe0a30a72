/*
 * Scrolls a content object inside a viewport and, when an adapter is set, keeps row objects only
 * for the items in view. Dragging, wheel, inertia, animation and direct calls all end in
 * ApplyScroll, which clamps the position, moves the content and calls RefreshVisible. Rows that
 * leave the range are hidden and pooled, then placed and bound again for other items.
 * NotifyDataChanged must be called after the adapter's data changes, because it is what re-reads
 * the count and rebinds the rows in view.
 */
#include "ui/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "core/FrameClock.h"
#include "ui/Ease.h"

namespace ui {

void ScrollView::Awake() {
    EnsureContent();
}

// May be called repeatedly: it returns early once content is set or while there is no object. An
// existing child named "Content" is used as it is.
void ScrollView::EnsureContent() {
    if (content || !Object())
        return;
    scene::SceneObject* c = Object()->FindChild("Content");
    if (!c) {
        c = scene::SceneObject::Create("Content", Object());
        // A fresh content object covers the viewport across the axis.
        auto& r = c->Rect();
        // The anchors stretch the content across the view and the pivot sits on the starting edge,
        // which ApplyScroll counts on when it offsets the content.
        if (vertical) {
            r.anchorMin = {0, 1};
            r.anchorMax = {1, 1};
            r.pivot = {0.5f, 1};
            r.sizeDelta = {0, Object()->Rect().Size().y};
        } else {
            r.anchorMin = {0, 0};
            r.anchorMax = {0, 1};
            r.pivot = {0, 0.5f};
            r.sizeDelta = {Object()->Rect().Size().x, 0};
        }
        r.anchoredPosition = {0, 0};
    }
    content = scene::Ref<scene::SceneObject>(c);
}

void ScrollView::SetAdapter(ScrollViewAdapter* adapter) {
    _adapter = adapter;
    NotifyDataChanged(false);
}

std::vector<std::pair<int, scene::SceneObject*>> ScrollView::VisibleRows() const {
    std::vector<std::pair<int, scene::SceneObject*>> out;
    // Skips entries whose row object no longer exists.
    for (auto& [i, row] : _visible)
        if (row)
            out.emplace_back(i, row.Get());
    return out;
}

scene::SceneObject* ScrollView::RowFor(int index) const {
    auto it = _visible.find(index);
    return it == _visible.end() ? nullptr : it->second.Get();
}

float ScrollView::ViewportLength() const {
    if (!Object())
        return 0;
    const scene::Vector2 s = Object()->Rect().Size();
    return vertical ? s.y : s.x;
}

// Gathers the geometry that sizing, placing, range and scroll target calculations share, so they
// all agree on item size and column count.
VirtualLayoutParams ScrollView::LayoutParams() const {
    VirtualLayoutParams p;
    p.vertical = vertical;
    p.spacingX = spacing.x;
    p.spacingY = spacing.y;
    p.padLeft = padLeft;
    p.padRight = padRight;
    p.padTop = padTop;
    p.padBottom = padBottom;
    const scene::Vector2 view = Object() ? Object()->Rect().Size() : scene::Vector2{};
    scene::Vector2 size = _resolvedItemSize;
    // A one-column list without an authored width spans the viewport across the axis.
    if (vertical && size.x <= 0)
        size.x = view.x - padLeft - padRight;
    if (!vertical && size.y <= 0)
        size.y = view.y - padTop - padBottom;
    p.itemWidth = size.x;
    p.itemHeight = size.y;
    int cols = columns;
    if (cols <= 0) {
        // One spacing is added because the last column needs none after it. With 940 across, items
        // of 300 and spacing 20, (940 + 20) / 320 gives 3 columns; without it the result would be
        // 2.
        const float across = vertical ? view.x - padLeft - padRight : view.y - padTop - padBottom;
        const float stride = vertical ? size.x + spacing.x : size.y + spacing.y;
        const float sp = vertical ? spacing.x : spacing.y;
        cols = stride > 0 ? static_cast<int>(std::floor((across + sp) / stride)) : 1;
    }
    // A view narrower than one item still gets one column.
    p.columns = std::max(1, cols);
    return p;
}

// With an adapter the length is computed from the item count, as most items have no object;
// otherwise it is the real size of the content.
float ScrollView::ContentLength() const {
    if (_adapter)
        return VirtualLayout::ContentLength(LayoutParams(), _count);
    if (!content)
        return 0;
    const scene::Vector2 s = content->Rect().Size();
    return vertical ? s.y : s.x;
}

float ScrollView::MaxScroll() const {
    return std::max(0.0f, ContentLength() - ViewportLength());
}

// Each dimension comes from the adapter if positive, then from itemSize, then from a measured row.
void ScrollView::ResolveItemSize() {
    scene::Vector2 s = _adapter ? _adapter->ItemSize() : scene::Vector2{};
    if (s.x <= 0)
        s.x = itemSize.x;
    if (s.y <= 0)
        s.y = itemSize.y;
    const bool alongMissing = vertical ? s.y <= 0 : s.x <= 0;
    // With exactly one column a missing size across is fine, because LayoutParams fills it from
    // the viewport.
    const bool acrossMissing = columns != 1 && (vertical ? s.x <= 0 : s.y <= 0);
    if ((alongMissing || acrossMissing) && _adapter && _count > 0 && content) {
        // Measure a first row view and keep it for reuse.
        scene::SceneObject* row = _adapter->CreateRowView(*content, 0);
        if (row) {
            ++_created;
            const scene::Vector2 t = row->Rect().Size();
            if (s.x <= 0)
                s.x = t.x;
            if (s.y <= 0)
                s.y = t.y;
            // Hidden and pooled, so RefreshVisible can take this row instead of creating another.
            row->SetActive(false);
            _pool.emplace_back(row);
        }
    }
    _resolvedItemSize = s;
}

void ScrollView::NotifyDataChanged(bool keepVelocity) {
    EnsureContent();
    // A negative count from the adapter is treated as an empty list.
    _count = _adapter ? std::max(0, _adapter->GetItemCount()) : 0;
    if (!keepVelocity)
        _velocity = 0;
    if (_adapter && (_resolvedItemSize.x <= 0 || _resolvedItemSize.y <= 0))
        ResolveItemSize();
    // Every row shows stale data now: send all back to the pool, then rebind.
    for (auto& [i, row] : _visible) {
        if (scene::SceneObject* r = row.Get()) {
            r->SetActive(false);
            _pool.emplace_back(r);
        }
    }
    // Must come before ApplyScroll: RefreshVisible skips indices that are still listed and would
    // not rebind them.
    _visible.clear();
    LayoutContent();
    // Applying the current position again clamps it to the new length and fills the view.
    ApplyScroll(_scroll);
}

void ScrollView::LayoutContent() {
    if (!content)
        return;
    auto& r = content->Rect();
    // Without an adapter the content keeps its authored layout.
    if (_adapter) {
        const float len = ContentLength();
        if (vertical) {
            r.anchorMin = {0, 1};
            r.anchorMax = {1, 1};
            r.pivot = {0.5f, 1};
            r.sizeDelta = {0, len};
        } else {
            r.anchorMin = {0, 0};
            r.anchorMax = {0, 1};
            r.pivot = {0, 0.5f};
            r.sizeDelta = {len, 0};
        }
    }
}

void ScrollView::SetScrollPosition(float position) {
    ApplyScroll(position);
}

// The event comes last, so listeners find the content moved and the rows in place. The refresh
// also runs when the position is unchanged, which NotifyDataChanged depends on.
void ScrollView::ApplyScroll(float position) {
    const float clamped = std::clamp(position, 0.0f, MaxScroll());
    const bool changed = clamped != _scroll;
    _scroll = clamped;
    if (content) {
        // The content's anchor edge sits at the viewport's start; move it by the scroll.
        auto& r = content->Rect();
        // Canvas y points up, so scrolling down by 200 raises the content to y = 200, while a
        // horizontal view moves it to x = -200.
        if (vertical)
            r.anchoredPosition.y = _scroll;
        else
            r.anchoredPosition.x = -_scroll;
    }
    RefreshVisible();
    if (changed)
        OnScrolled.Raise(_scroll);
}

void ScrollView::PlaceRow(scene::SceneObject& row, int index) const {
    const ItemBox b = VirtualLayout::ItemRect(LayoutParams(), index);
    auto& r = row.Rect();
    r.anchorMin = {0, 1};
    r.anchorMax = {0, 1};
    r.sizeDelta = {b.w, b.h};
    // The item box is measured down from the top left, the anchored position up and at the pivot.
    // A 300 by 80 box at (20, 100) with a centred pivot lands at (170, -140).
    r.anchoredPosition = {b.x + r.pivot.x * b.w, -b.y - (1 - r.pivot.y) * b.h};
}

void ScrollView::RefreshVisible() {
    if (!_adapter || !content)
        return;
    const VirtualLayoutParams p = LayoutParams();
    // The range is half open: first is included, last is not.
    auto [first, last] = VirtualLayout::VisibleRange(p, _count, _scroll, ViewportLength());
    // Rows that left the viewport go back to the pool.
    for (auto it = _visible.begin(); it != _visible.end();) {
        // An entry whose object was destroyed is dropped too, so the loop below can supply a new
        // row for that index.
        if (it->first < first || it->first >= last || !it->second) {
            if (scene::SceneObject* r = it->second.Get()) {
                r->SetActive(false);
                _pool.emplace_back(r);
            }
            it = _visible.erase(it);
        } else {
            ++it;
        }
    }
    for (int i = first; i < last; ++i) {
        if (_visible.count(i))
            continue;
        scene::SceneObject* row = nullptr;
        // Pooled rows may have been destroyed meanwhile, so entries are popped until a live one
        // turns up.
        while (!_pool.empty() && !row) {
            row = _pool.back().Get();
            _pool.pop_back();
        }
        if (!row) {
            // If the adapter gives no row, the index stays unlisted and the next refresh tries it
            // again.
            row = _adapter->CreateRowView(*content, i);
            if (!row)
                continue;
            ++_created;
        }
        PlaceRow(*row, i);
        row->SetActive(true);
        // Listed before binding, so if the binding scrolls this view, the nested refresh finds the
        // index taken and makes no second row for it.
        _visible[i] = scene::Ref<scene::SceneObject>(row);
        _adapter->BindRowView(*row, i);
        // Binding may change the data (or the adapter); stop if this view went away.
        if (!_adapter)
            return;
    }
}

// A running animation is dropped without calling its onDone.
void ScrollView::StopMovement() {
    _velocity = 0;
    _animating = false;
}

bool ScrollView::SmoothScrollTo(int index, float seconds, float normalizedOffset, float itemPivot,
                                std::function<void()> onDone, bool overrideCurrent) {
    // False means the request was ignored because another animation is running. Overriding one
    // replaces its callback, which then never runs.
    if (_animating && !overrideCurrent)
        return false;
    const float target = VirtualLayout::ScrollForItem(
        LayoutParams(), _count, index, ViewportLength(), normalizedOffset, itemPivot);
    _velocity = 0;
    // Written as a negation so that NaN also takes the immediate path, along with zero and
    // negative times.
    if (!(seconds > 0)) {
        _animating = false;
        ApplyScroll(target);
        if (onDone)
            onDone();
        return true;
    }
    _animating = true;
    _animFrom = _scroll;
    _animTo = target;
    _animStart = core::FrameClock::Instance().TimeSinceStart();
    _animDuration = seconds;
    _animDone = std::move(onDone);
    return true;
}

void ScrollView::ScrollTo(int index, float normalizedOffset, float itemPivot) {
    _animating = false;
    _velocity = 0;
    ApplyScroll(VirtualLayout::ScrollForItem(LayoutParams(), _count, index, ViewportLength(),
                                             normalizedOffset, itemPivot));
}

void ScrollView::Update() {
    const auto& clock = core::FrameClock::Instance();
    const float dt = static_cast<float>(clock.FrameDelta());
    // An animation takes precedence over dragging, and dragging over inertia; each of the first
    // two returns early.
    if (_animating) {
        const double t = (clock.TimeSinceStart() - _animStart) / _animDuration;
        // Progress is capped at 1 so a late frame does not overshoot. A 0.5 second move that began
        // at 10.0 has t = 0.5 at 10.25.
        const float k = Ease::InOutCubic(static_cast<float>(std::min(1.0, t)));
        ApplyScroll(_animFrom + (_animTo - _animFrom) * k);
        if (t >= 1) {
            // The state is cleared and the callback moved out before it is called, so it can start
            // another SmoothScrollTo without having that wiped.
            _animating = false;
            auto done = std::move(_animDone);
            _animDone = nullptr;
            if (done)
                done();
        }
        return;
    }
    if (_dragging) {
        // Averages the old velocity with this frame's speed to smooth out jitter. From rest, 12
        // units in 0.016 seconds is 750 per second, giving 375. Holding still halves the velocity
        // each frame.
        if (dt > 0)
            _velocity = _velocity * 0.5f + (_dragAccum / dt) * 0.5f;
        _dragAccum = 0;
        return;
    }
    if (inertia && _velocity != 0 && dt > 0) {
        const float before = _scroll;
        ApplyScroll(_scroll + _velocity * dt);
        // The rate is the share of speed left after one second, whatever the frame rate: 0.25
        // leaves half after 0.5 seconds.
        _velocity *= std::pow(std::clamp(decelerationRate, 0.0f, 1.0f), dt);
        // Stops when slower than 1 unit per second, or when the clamp at either end prevented any
        // movement.
        if (std::fabs(_velocity) < 1 || _scroll == before)
            _velocity = 0;
    } else if (!inertia) {
        _velocity = 0;
    }
    // Keep within the content if it shrank.
    if (_scroll > MaxScroll())
        ApplyScroll(_scroll);
}

bool ScrollView::OnPointerDown(const scene::PointerEvent&) {
    StopMovement();
    return true;
}

bool ScrollView::OnDrag(const scene::PointerEvent& e) {
    // The first drag event both starts the drag and moves the content, so its delta is not lost.
    if (!_dragging)
        OnBeginDrag(e);
    OnDragMove(e);
    return true;
}

bool ScrollView::OnPointerUp(const scene::PointerEvent& e) {
    if (_dragging)
        OnEndDrag(e);
    return true;
}

void ScrollView::Wheel(float notches) {
    // A NaN would pass through the clamp and stay in _scroll, so non-finite input is rejected
    // here.
    if (!std::isfinite(notches) || notches == 0)
        return;
    StopMovement();
    // Along a horizontal view the wheel's "up" goes towards its start (the left) too.
    ApplyScroll(_scroll - notches * kWheelStep);
}

void ScrollView::ScrollRectIntoView(const scene::Rect& r) {
    if (!Object())
        return;
    const scene::Rect view = Object()->Rect().CanvasRectBounds();
    // Distances from the viewport's start along the axis (canvas y points up).
    const float start = vertical ? (view.y + view.height) - (r.y + r.height) : r.x - view.x;
    const float length = vertical ? r.height : r.width;
    const float viewLength = vertical ? view.height : view.width;
    // Scrolls no further than needed. In a 500 long view, a rect starting at 450 with length 100
    // scrolls by 50. One of length 700 starting at 100 scrolls by 100, not 300, so its beginning
    // stays visible.
    float target = _scroll;
    if (start < 0)
        target = _scroll + start;
    else if (start + length > viewLength)
        target = _scroll + std::min(start, start + length - viewLength);
    if (target != _scroll) {
        StopMovement();
        ApplyScroll(target);
    }
}

void ScrollView::OnBeginDrag(const scene::PointerEvent&) {
    _animating = false;
    _dragging = true;
    _velocity = 0;
    _dragAccum = 0;
}

void ScrollView::OnDragMove(const scene::PointerEvent& e) {
    // Dragging up or left moves towards the end, so the content follows the pointer.
    const float d = vertical ? e.delta.y : -e.delta.x;
    _dragAccum += d;
    ApplyScroll(_scroll + d);
}

void ScrollView::OnEndDrag(const scene::PointerEvent&) {
    _dragging = false;
    // With inertia on, the velocity is kept and Update carries the movement on.
    if (!inertia)
        _velocity = 0;
}

}  // namespace ui
