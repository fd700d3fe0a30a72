#pragma once
// Plain pixel geometry shared by the canvas and its users: y down, origin top-left.

#include <algorithm>

namespace gfx {

struct SizeF {
    float w = 0, h = 0;
    bool operator==(const SizeF&) const = default;
};

struct PointF {
    float x = 0, y = 0;
    bool operator==(const PointF&) const = default;
};

struct RectF {
    float x = 0, y = 0, w = 0, h = 0;

    float Right() const { return x + w; }
    float Bottom() const { return y + h; }
    bool Empty() const { return w <= 0 || h <= 0; }
    bool Contains(float px, float py) const {
        return px >= x && py >= y && px < x + w && py < y + h;
    }
    RectF Intersect(const RectF& o) const {
        float l = std::max(x, o.x), t = std::max(y, o.y);
        float r = std::min(Right(), o.Right()), b = std::min(Bottom(), o.Bottom());
        return RectF{l, t, std::max(0.0f, r - l), std::max(0.0f, b - t)};
    }
    RectF Inset(float d) const { return RectF{x + d, y + d, w - 2 * d, h - 2 * d}; }
    bool operator==(const RectF&) const = default;
};

}  // namespace gfx
