/*
 * Works out what share of a pixel a shape covers. Fill takes sharp boxes through Span, as an exact
 * area, and rounded ones through the signed distance at the pixel centre. Stroke is the difference
 * of two Fills, and Segment applies the same distance idea in axes turned along the line. The
 * functions keep no state.
 */
#include "gfx/Coverage.h"

#include <algorithm>
#include <cmath>

namespace gfx {

namespace {

// An edge through the pixel centre (d = 0) gives 0.5; half a pixel inside gives 1, half a pixel
// outside gives 0.
float FromDistance(double d) {
    return static_cast<float>(std::clamp(0.5 - d, 0.0, 1.0));
}

}  // namespace

double Coverage::RoundedRectDistance(double px, double py, const ShapeBox& box, double radius) {
    double hw = std::max(0.0, (box.right - box.left) * 0.5);
    double hh = std::max(0.0, (box.bottom - box.top) * 0.5);
    double r = std::clamp(radius, 0.0, std::min(hw, hh));
    double cx = (box.left + box.right) * 0.5, cy = (box.top + box.bottom) * 0.5;
    // Symmetry folds the point into one quadrant. qx and qy are measured from the centre of the
    // corner arc, so both are positive only in the corner region, where the distance is radial.
    double qx = std::abs(px - cx) - hw + r;
    double qy = std::abs(py - cy) - hh + r;
    double ox = std::max(qx, 0.0), oy = std::max(qy, 0.0);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0) - r;
}

float Coverage::Fill(int ix, int iy, const ShapeBox& box, double radius) {
    double w = box.right - box.left, h = box.bottom - box.top;
    if (w <= 0 || h <= 0)
        return 0;
    if (radius <= 0.0)  // exact area for axis-aligned boxes
        return Span(box.left, box.right, ix) * Span(box.top, box.bottom, iy);
    double d = RoundedRectDistance(ix + 0.5, iy + 0.5, box, radius);
    float c = FromDistance(d);
    // Shapes thinner than a pixel: the distance filter would overstate them.
    float thin = static_cast<float>(std::min({w, h, 1.0}));
    return std::min(c, thin);
}

float Coverage::Stroke(int ix, int iy, const ShapeBox& box, double radius, double thickness) {
    double w = box.right - box.left, h = box.bottom - box.top;
    // At half the shorter side the inner box becomes empty and its Fill returns 0, so a thicker
    // stroke simply fills the shape.
    double t = std::min(thickness, std::min(w, h) * 0.5);
    if (t <= 0)
        return 0;
    float outer = Fill(ix, iy, box, radius);
    ShapeBox inner{box.left + t, box.top + t, box.right - t, box.bottom - t};
    // Shrinking the radius by t keeps both arcs concentric, so the ring is equally thick round the
    // corners.
    float in = Fill(ix, iy, inner, std::max(0.0, radius - t));
    return std::clamp(outer - in, 0.0f, 1.0f);
}

float Coverage::Segment(int ix, int iy, double x0, double y0, double x1, double y1,
                        double thickness) {
    double dx = x1 - x0, dy = y1 - y0;
    double len = std::sqrt(dx * dx + dy * dy);
    // A segment without length has no direction, and dividing by len would fail.
    if (len <= 1e-9 || thickness <= 0)
        return 0;
    double ux = dx / len, uy = dy / len;
    double px = ix + 0.5 - x0, py = iy + 0.5 - y0;
    // Coordinates along and across the segment, measured from its middle.
    double along = std::abs(px * ux + py * uy - len * 0.5) - len * 0.5;
    double across = std::abs(-px * uy + py * ux) - thickness * 0.5;
    double ox = std::max(along, 0.0), oy = std::max(across, 0.0);
    double d = std::sqrt(ox * ox + oy * oy) + std::min(std::max(along, across), 0.0);
    return std::min(FromDistance(d), static_cast<float>(std::min(thickness, 1.0)));
}

// For [2.25, 5) and p = 2 the overlap runs from 2.25 to 3, giving 0.75. Intervals that miss the
// pixel give a negative difference, clamped to 0.
float Coverage::Span(double a, double b, int p) {
    double lo = std::max(a, static_cast<double>(p));
    double hi = std::min(b, static_cast<double>(p) + 1.0);
    return static_cast<float>(std::clamp(hi - lo, 0.0, 1.0));
}

}  // namespace gfx
