#include "presets/XYTouchZone.h"

#include <algorithm>

#include "engine/SoundEngineController.h"
#include "presets/SceneTeardown.h"
#include "scene/RectTransform.h"
#include "services/AnalyticsHelper.h"

namespace presets {

namespace {

// Moves an object so that its pivot lands on a canvas point (its anchors stay; the move
// is made in its parent's space).
void MovePivotTo(scene::SceneObject& object, scene::Vector2 canvasPoint) {
    scene::RectTransform& rect = object.Rect();
    const scene::Vector2 now = rect.CanvasPivot();
    const scene::Vector2 delta{canvasPoint.x - now.x, canvasPoint.y - now.y};
    scene::Vector2 local = delta;
    if (scene::SceneObject* parent = object.Parent())
        local = parent->Rect().CanvasToLocal().ApplyVector(delta);
    rect.anchoredPosition.x += local.x;
    rect.anchoredPosition.y += local.y;
}

}  // namespace

engine::SoundEngineController* XYTouchZone::Engine() const {
    SoundEngineHost* host = LaunchpadController.Get();
    return host ? host->GetSoundEngineController() : nullptr;
}

void XYTouchZone::OnEnable() {
    services::AnalyticsHelper::LAUNCHPAD_XY_OPENED();
}

void XYTouchZone::Start() {
    ShowMarkers(false);
}

void XYTouchZone::OnDisable() {
    if (_pointerId == kNoPointer)
        return;
    _pointerId = kNoPointer;
    if (IsGoingAway(*this))
        return;
    ShowMarkers(false);
    if (engine::SoundEngineController* engine = Engine())
        engine->SetXYActive(false);
}

void XYTouchZone::ShowMarkers(bool show) {
    for (scene::SceneObject* marker : {dot.Get(), verticalLine.Get(), horizontalLine.Get()})
        if (marker)
            marker->SetActive(show);
}

bool XYTouchZone::OnPointerDown(const scene::PointerEvent& event) {
    if (_pointerId != kNoPointer)
        return true;  // one finger plays the zone; others are swallowed
    _pointerId = event.pointerId;
    ShowMarkers(true);
    Follow(event.position);
    return true;
}

bool XYTouchZone::OnDrag(const scene::PointerEvent& event) {
    if (event.pointerId == _pointerId)
        Follow(event.position);
    return true;
}

bool XYTouchZone::OnPointerUp(const scene::PointerEvent& event) {
    if (event.pointerId != _pointerId)
        return true;
    _pointerId = kNoPointer;
    ShowMarkers(false);
    if (engine::SoundEngineController* engine = Engine())
        engine->SetXYActive(false);
    return true;
}

void XYTouchZone::Follow(scene::Vector2 canvasPoint) {
    const scene::Vector2 local = Rect().CanvasToLocal().Apply(canvasPoint);
    const scene::Vector2 size = Rect().Size();
    x = size.x != 0 ? local.x / size.x : 0;
    y = size.y != 0 ? local.y / size.y : 0;
    if (engine::SoundEngineController* engine = Engine()) {
        engine->SetXYActive(true);
        engine->SetXY(0, std::clamp(x, 0.0f, 1.0f), std::clamp(y, 0.0f, 1.0f));
    }
    // The markers show the point being played: a finger past an edge holds them at that
    // edge, and the dot's centre keeps half the dot's size from every edge so that all of
    // it stays inside the zone (the lines cross at its centre).
    const scene::Rect area = Rect().LocalRect();
    scene::SceneObject* d = dot.Get();
    scene::Vector2 half{0, 0};
    if (d)
        half = {std::min(d->Rect().Size().x, area.width) / 2,
                std::min(d->Rect().Size().y, area.height) / 2};
    const scene::Vector2 at{std::clamp(local.x, area.x + half.x, area.x + area.width - half.x),
                            std::clamp(local.y, area.y + half.y, area.y + area.height - half.y)};
    const scene::Vector2 point = Rect().LocalToCanvas().Apply(at);
    if (d) {
        MovePivotTo(*d, point);
        d->Rect().z = 0;
    }
    if (scene::SceneObject* v = verticalLine.Get()) {
        MovePivotTo(*v, {point.x, v->Rect().CanvasPivot().y});
        v->Rect().z = 0;
    }
    if (scene::SceneObject* h = horizontalLine.Get()) {
        MovePivotTo(*h, {h->Rect().CanvasPivot().x, point.y});
        h->Rect().z = 0;
    }
}

}  // namespace presets
