/*
 * Clamps t to 0..1 before shaping it, so times outside the range hold the end values.
 */
#include "ui/Ease.h"

#include <algorithm>

namespace ui {

float Ease::Linear(float t) {
    return std::clamp(t, 0.0f, 1.0f);
}

float Ease::InOutCubic(float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    if (t < 0.5f)
        return 4.0f * t * t * t;
    // At t = 0.75, u is 0.5 and the result 0.9375.
    const float u = -2.0f * t + 2.0f;
    return 1.0f - u * u * u * 0.5f;
}

float Ease::OutCubic(float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    const float u = 1.0f - t;
    return 1.0f - u * u * u;
}

}  // namespace ui
