/*
 * Value types for positions and areas, in floats for drawing and in whole numbers for pixel
 * regions. Both rectangles are half-open, so neighbours that share an edge do not overlap. RectF
 * stores a size and PixelRect stores its end coordinates, with ToRectF converting from the second
 * to the first.
 */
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
    // The right and bottom edges are outside: a rectangle with x = 0 and w = 10 contains 9.9 but
    // not 10.
    bool Contains(float px, float py) const {
        return px >= x && py >= y && px < x + w && py < y + h;
    }
    RectF Intersect(const RectF& o) const {
        float l = std::max(x, o.x), t = std::max(y, o.y);
        float r = std::min(Right(), o.Right()), b = std::min(Bottom(), o.Bottom());
        // Rectangles that do not meet give a size of 0 rather than a negative one.
        return RectF{l, t, std::max(0.0f, r - l), std::max(0.0f, b - t)};
    }
    // An inset of more than half a side makes that side negative, which Empty reports as empty; a
    // negative d grows the rectangle.
    RectF Inset(float d) const { return RectF{x + d, y + d, w - 2 * d, h - 2 * d}; }
    bool operator==(const RectF&) const = default;
};

// Whole pixels [x0, x1) x [y0, y1).
struct PixelRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;

    bool Empty() const { return x1 <= x0 || y1 <= y0; }
    // The cast comes before the multiplication, so large areas do not overflow int.
    long long Area() const { return Empty() ? 0 : static_cast<long long>(x1 - x0) * (y1 - y0); }
    // The result may have its ends reversed when the two do not meet; Empty, Area and Union treat
    // that as empty.
    PixelRect Intersect(const PixelRect& o) const {
        return PixelRect{std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1),
                         std::min(y1, o.y1)};
    }
    // The smallest rectangle holding both (an empty one adds nothing).
    PixelRect Union(const PixelRect& o) const {
        // Without these checks the coordinates of an empty rectangle, such as the default at 0, 0,
        // would stretch the result.
        if (Empty())
            return o;
        if (o.Empty())
            return *this;
        return PixelRect{std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1),
                         std::max(y1, o.y1)};
    }
    bool Overlaps(const PixelRect& o) const { return !Intersect(o).Empty(); }
    RectF ToRectF() const {
        return RectF{static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1 - x0),
                     static_cast<float>(y1 - y0)};
    }
    bool operator==(const PixelRect&) const = default;
};

}  // namespace gfx
