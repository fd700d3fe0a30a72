#pragma once
// Colour tweens driven by the frame clock. One tween per element: starting a new one on
// the same element replaces the running one and starts from the element's colour at that
// moment. Tweens advance once per frame (hooked on the main loop) and land exactly on the
// target colour when their time is up.

#include <functional>
#include <memory>
#include <vector>

#include "gfx/Color.h"
#include "ui/Ease.h"

namespace ui {

class Tweener {
  public:
    using Getter = std::function<gfx::Color()>;
    using Setter = std::function<void(const gfx::Color&)>;

    static Tweener& Instance();

    // `key` identifies the element (its owner must Cancel(key) before it goes away).
    void TweenColor(const void* key, gfx::Color to, float durationSeconds, Getter get, Setter set,
                    EaseFn ease = Ease::Default);
    void Cancel(const void* key);
    bool IsTweening(const void* key) const;
    size_t ActiveCount() const { return _tweens.size(); }

    // Advances every tween to the frame clock's current time. Called once per frame.
    void Update();

  private:
    Tweener();
    void EnsureHooked();
    struct Tween {
        const void* key;
        gfx::Color from, to;
        double start;
        double duration;
        Setter set;
        EaseFn ease;
    };
    std::vector<Tween> _tweens;
    bool _updating = false;
    std::vector<const void*> _cancelled;  // keys cancelled while Update runs
    std::weak_ptr<int> _hook;
};

}  // namespace ui
