#pragma once
// Easing curves for tweens: t in 0..1 to progress in 0..1. The default is ease-in-out
// cubic: slow start, slow finish, no overshoot.

namespace ui {

using EaseFn = float (*)(float);

struct Ease {
    static float Linear(float t);
    static float InOutCubic(float t);
    static float OutCubic(float t);
    static constexpr EaseFn Default = &InOutCubic;
};

}  // namespace ui
