#pragma once
// Antialiasing maths shared by every shape the canvas draws: how much of one pixel a
// rounded rectangle, a ring or a thick line covers. Coverage is the signed distance from
// the pixel centre to the shape's edge passed through a one-pixel box filter, which is
// exact for straight edges and very close for curves.

namespace gfx {

struct ShapeBox {
    double left = 0, top = 0, right = 0, bottom = 0;
};

class Coverage {
  public:
    // Signed distance from (px, py) to a rounded rectangle (negative inside). The radius
    // is clamped to half the shorter side.
    static double RoundedRectDistance(double px, double py, const ShapeBox& box, double radius);
    // Coverage (0..1) of the pixel whose top-left corner is (ix, iy).
    static float Fill(int ix, int iy, const ShapeBox& box, double radius);
    // Coverage of a ring of the given thickness just inside the rounded rectangle's edge.
    static float Stroke(int ix, int iy, const ShapeBox& box, double radius, double thickness);
    // Coverage of a thick line segment with flat ends.
    static float Segment(int ix, int iy, double x0, double y0, double x1, double y1,
                         double thickness);
    // How much of the pixel span [p, p + 1) the interval [a, b) covers.
    static float Span(double a, double b, int p);
};

}  // namespace gfx
