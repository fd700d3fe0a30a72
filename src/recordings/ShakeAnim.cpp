/*
 * Runs a shake as a countdown that Shake() arms and Update() drains. While time remains, each
 * update places the object at a sine offset from the position captured in Start(); once it runs
 * out, updates restore the authored position and raise the flag Shake() waits on.
 */
#include "recordings/ShakeAnim.h"

#include <cmath>

#include "core/FrameClock.h"
#include "framework/Wait.h"
#include "scene/RectTransform.h"
#include "scene/SceneObject.h"

namespace recordings {

void ShakeAnim::Start() {
    const scene::Vector2 pivot = Rect().CanvasPivot();
    _oldPos = {pivot.x, pivot.y, Rect().CanvasZ()};
    _restAnchored = Rect().anchoredPosition;
    _started = true;
}

core::Task<void> ShakeAnim::Shake() {
    // Idle updates keep setting this flag, so it must be cleared here or the wait below would end
    // at once.
    _finished = false;
    Object()->SetActive(true);
    _shakeTimeElapsed = kShakeSeconds;
    scene::Ref<ShakeAnim> self(this);
    auto rest = framework::Wait::Until(
        [self] { return !self || self->_finished || !self->IsActiveAndEnabled(); });
    co_await rest;
}

void ShakeAnim::SetWorldX(float x) {
    // Canvas units to the parent's units (the dialogs are not rotated).
    float scale = 1;
    if (scene::SceneObject* parent = Object()->Parent())
        scale = parent->Rect().LossyScale().x;
    if (scale == 0)
        return;
    // Moves by the remaining difference: pivot at 300, target 310 and scale 2 add 5 to the
    // anchored x.
    Rect().anchoredPosition.x += (x - Rect().CanvasPivot().x) / scale;
}

void ShakeAnim::Rest() {
    if (_started)
        Rect().anchoredPosition = _restAnchored;
}

void ShakeAnim::Update() {
    if (_shakeTimeElapsed > 0) {
        const auto& clock = core::FrameClock::Instance();
        const double t = clock.TimeSinceStart();
        SetWorldX(_oldPos.x + static_cast<float>(std::sin(t * speed)) * amount);
        _shakeTimeElapsed -= static_cast<float>(clock.FrameDelta());
        return;
    }
    Rest();
    _finished = true;
}

void ShakeAnim::OnDisable() {
    // A dialog hidden mid-shake shows at rest the next time.
    _shakeTimeElapsed = 0;
    Rest();
}

}  // namespace recordings
