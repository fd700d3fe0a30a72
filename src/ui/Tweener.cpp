#include "ui/Tweener.h"

#include <algorithm>

#include "core/FrameClock.h"
#include "core/MainLoop.h"

namespace ui {

namespace {
gfx::Color Lerp(const gfx::Color& a, const gfx::Color& b, float t) {
    return gfx::Color{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
                      a.a + (b.a - a.a) * t};
}
}  // namespace

Tweener& Tweener::Instance() {
    // Never destroyed: graphics freed during shutdown still cancel their tweens here.
    static Tweener* instance = new Tweener();
    return *instance;
}

Tweener::Tweener() = default;

void Tweener::EnsureHooked() {
    // The hook's captured token dies with the subscription, so a cleared frame hook (tests
    // reset the main loop) is noticed and installed again.
    if (!_hook.expired())
        return;
    auto token = std::make_shared<int>(0);
    _hook = token;
    core::MainLoop::BeforeDrain().Subscribe([this, token] { Update(); });
}

void Tweener::TweenColor(const void* key, gfx::Color to, float durationSeconds, Getter get,
                         Setter set, EaseFn ease) {
    Cancel(key);
    EnsureHooked();
    if (!(durationSeconds > 0)) {
        set(to);
        return;
    }
    _tweens.push_back(Tween{key, get(), to, core::FrameClock::Instance().TimeSinceStart(),
                            durationSeconds, std::move(set), ease ? ease : Ease::Default});
}

void Tweener::Cancel(const void* key) {
    if (_updating)
        _cancelled.push_back(key);
    std::erase_if(_tweens, [key](const Tween& t) { return t.key == key; });
}

bool Tweener::IsTweening(const void* key) const {
    return std::any_of(_tweens.begin(), _tweens.end(),
                       [key](const Tween& t) { return t.key == key; });
}

void Tweener::Update() {
    const double now = core::FrameClock::Instance().TimeSinceStart();
    // Setters may start or cancel tweens; work on a snapshot and drop finished ones after.
    std::vector<Tween> running;
    running.swap(_tweens);
    std::vector<Tween> keep;
    keep.reserve(running.size());
    _updating = true;
    _cancelled.clear();
    for (Tween& t : running) {
        if (std::find(_cancelled.begin(), _cancelled.end(), t.key) != _cancelled.end())
            continue;
        const double elapsed = std::max(0.0, now - t.start);
        const float p = static_cast<float>(std::min(1.0, elapsed / t.duration));
        const bool done = elapsed >= t.duration;
        t.set(done ? t.to : Lerp(t.from, t.to, t.ease(p)));
        if (!done)
            keep.push_back(std::move(t));
    }
    _updating = false;
    // Tweens started during the setters are in _tweens now and win over older ones.
    for (Tween& t : keep) {
        const bool cancelled =
            std::find(_cancelled.begin(), _cancelled.end(), t.key) != _cancelled.end();
        if (!cancelled && !IsTweening(t.key))
            _tweens.push_back(std::move(t));
    }
}

}  // namespace ui
