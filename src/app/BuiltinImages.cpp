/*
 * Draws small icons and cover pictures in code, pixel by pixel, and hands them out by key. A
 * lookup first tries the cache, then turns the key into a drawing; icons are coverage functions
 * sampled once per pixel into the alpha of a white image, while covers compute an opaque colour
 * for each pixel. A finished picture stays in the cache for the rest of the run and is shared by
 * its callers. The cache has no lock, so lookups must not run at the same time on several threads.
 */
#include "app/BuiltinImages.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

#include "gfx/Color.h"
#include "gfx/Coverage.h"

namespace app {

namespace {

constexpr int kIconSize = 128;
constexpr int kCoverSize = 512;
const char* const kHues[] = {"#FF4D5E", "#FF8A3D", "#FFD23F", "#3DDC84",
                             "#2EC4D6", "#4D7CFF", "#9B5DE5", "#F15BB5"};

// A white icon whose alpha is the coverage function.
std::shared_ptr<gfx::Image> Icon(const std::function<float(int, int)>& coverage) {
    std::vector<uint8_t> rgba(static_cast<size_t>(kIconSize) * kIconSize * 4);
    for (int y = 0; y < kIconSize; ++y)
        for (int x = 0; x < kIconSize; ++x) {
            uint8_t* p = rgba.data() + (static_cast<size_t>(y) * kIconSize + x) * 4;
            p[0] = p[1] = p[2] = 255;
            // Clamping comes before the conversion because a value outside 0 to 1 would not fit
            // the byte.
            p[3] = static_cast<uint8_t>(std::lround(std::clamp(coverage(x, y), 0.0f, 1.0f) * 255));
        }
    return gfx::Image::FromRgba(kIconSize, kIconSize, std::move(rgba));
}

// Returns how much of the pixel the triangle covers, from 0 to 1. The corners must be distinct,
// since each edge function divides by its edge's length.
float Triangle(int x, int y, double ax, double ay, double bx, double by, double cx, double cy) {
    // Distance to the triangle's edges through the same one-pixel filter.
    double px = x + 0.5, py = y + 0.5;
    // Signed distance in pixels from the pixel's centre to the infinite line through two corners.
    auto edge = [&](double x0, double y0, double x1, double y1) {
        double ex = x1 - x0, ey = y1 - y0, len = std::sqrt(ex * ex + ey * ey);
        return ((px - x0) * ey - (py - y0) * ex) / len;  // > 0 outside
    };
    // Either winding: the edge functions of a reversed triangle are all negated.
    double sign = ((bx - ax) * (cy - ay) - (by - ay) * (cx - ax)) > 0 ? 1.0 : -1.0;
    // The largest of the three distances decides: a point is inside only when it is on the inner
    // side of every edge.
    double d = std::max(
        {sign * edge(ax, ay, bx, by), sign * edge(bx, by, cx, cy), sign * edge(cx, cy, ax, ay)});
    // Half a pixel inside gives 1, half a pixel outside gives 0. For the play icon the left edge
    // lies at 0.30 * 128 = 38.4; pixel 38 has its centre at 38.5, so d is -0.1 and the coverage
    // 0.6.
    return static_cast<float>(std::clamp(0.5 - d, 0.0, 1.0));
}

std::shared_ptr<gfx::Image> Cover(int index) {
    gfx::Color a = gfx::Color::FromHex(kHues[index % 8]);
    // The step of 3 wraps round the eight hues and never pairs a hue with itself: cover 6 blends
    // hues 6 and 1.
    gfx::Color b = gfx::Color::FromHex(kHues[(index + 3) % 8]);
    gfx::Color base = gfx::Color::FromHex("#1A1D26");
    std::vector<uint8_t> rgba(static_cast<size_t>(kCoverSize) * kCoverSize * 4);
    const double n = kCoverSize;
    for (int y = 0; y < kCoverSize; ++y)
        for (int x = 0; x < kCoverSize; ++x) {
            double u = x / n, v = y / n;
            // A diagonal gradient under two soft glows and concentric rings.
            gfx::Color c = gfx::Color::Lerp(a, b, static_cast<float>((u + v) * 0.5));
            c = gfx::Color::Lerp(base, c, 0.55f);
            double d1 = std::hypot(u - 0.3, v - 0.35), d2 = std::hypot(u - 0.75, v - 0.7);
            float glow =
                static_cast<float>(std::exp(-d1 * d1 * 18) * 0.6 + std::exp(-d2 * d2 * 30) * 0.4);
            c = gfx::Color::Lerp(c, gfx::Color{1, 1, 1, 1}, glow * 0.35f);
            // Rings are centred on the second glow and repeat every 1/14 of the width, about 37
            // pixels. The index shifts their phase, so covers differ in more than colour. The
            // value is 0 on a ring's centre line and 0.5 midway between rings.
            double ring = std::abs(std::fmod(d2 * 14 + index * 0.37, 1.0) - 0.5);
            // The white fades from 0.06 * 3 = 0.18 on the centre line to nothing at 0.06, which
            // leaves no hard edge.
            if (ring < 0.06)
                c = gfx::Color::Lerp(c, gfx::Color{1, 1, 1, 1},
                                     static_cast<float>((0.06 - ring) * 3));
            uint8_t* p = rgba.data() + (static_cast<size_t>(y) * kCoverSize + x) * 4;
            p[0] = static_cast<uint8_t>(std::lround(std::clamp(c.r, 0.0f, 1.0f) * 255));
            p[1] = static_cast<uint8_t>(std::lround(std::clamp(c.g, 0.0f, 1.0f) * 255));
            p[2] = static_cast<uint8_t>(std::lround(std::clamp(c.b, 0.0f, 1.0f) * 255));
            p[3] = 255;
        }
    return gfx::Image::FromRgba(kCoverSize, kCoverSize, std::move(rgba));
}

std::shared_ptr<gfx::Image> Make(const std::string& key) {
    // Shapes are given as fractions of the icon size, so changing kIconSize rescales them all; the
    // stroke is about 14 pixels at 128.
    const double s = kIconSize;
    const double stroke = s * 0.11;
    if (key == "builtin/icon/check")
        return Icon([=](int x, int y) {
            // Taking the maximum joins the two strokes; adding them would make the soft edges too
            // opaque where they overlap.
            return std::max(
                gfx::Coverage::Segment(x, y, s * 0.22, s * 0.52, s * 0.43, s * 0.72, stroke),
                gfx::Coverage::Segment(x, y, s * 0.40, s * 0.72, s * 0.80, s * 0.30, stroke));
        });
    if (key == "builtin/icon/close")
        return Icon([=](int x, int y) {
            return std::max(
                gfx::Coverage::Segment(x, y, s * 0.25, s * 0.25, s * 0.75, s * 0.75, stroke),
                gfx::Coverage::Segment(x, y, s * 0.75, s * 0.25, s * 0.25, s * 0.75, stroke));
        });
    if (key == "builtin/icon/play")
        return Icon([=](int x, int y) {
            return Triangle(x, y, s * 0.30, s * 0.20, s * 0.30, s * 0.80, s * 0.80, s * 0.50);
        });
    if (key == "builtin/icon/pause")
        return Icon([=](int x, int y) {
            gfx::ShapeBox l{s * 0.26, s * 0.2, s * 0.42, s * 0.8},
                r{s * 0.58, s * 0.2, s * 0.74, s * 0.8};
            return std::max(gfx::Coverage::Fill(x, y, l, s * 0.03),
                            gfx::Coverage::Fill(x, y, r, s * 0.03));
        });
    if (key == "builtin/icon/ring")
        return Icon([=](int x, int y) {
            // The corner radius is half the box's side, which turns the rounded box into a circle.
            return gfx::Coverage::Stroke(x, y, gfx::ShapeBox{s * 0.1, s * 0.1, s * 0.9, s * 0.9},
                                         s * 0.4, stroke);
        });
    if (key == "builtin/icon/dot")
        return Icon([=](int x, int y) {
            return std::max(
                gfx::Coverage::Stroke(x, y, gfx::ShapeBox{s * 0.1, s * 0.1, s * 0.9, s * 0.9},
                                      s * 0.4, stroke),
                gfx::Coverage::Fill(x, y, gfx::ShapeBox{s * 0.3, s * 0.3, s * 0.7, s * 0.7},
                                    s * 0.2));
        });
    const std::string coverPrefix = "builtin/cover/";
    // Exactly one character may follow the prefix, so "builtin/cover/12" is refused here, and 8 or
    // 9 by the digit range below.
    if (key.rfind(coverPrefix, 0) == 0 && key.size() == coverPrefix.size() + 1) {
        char digit = key.back();
        if (digit >= '0' && digit <= '7')
            return Cover(digit - '0');
    }
    return nullptr;
}

}  // namespace

bool BuiltinImages::Has(const std::string& key) {
    // Asking draws the picture if it is not cached yet, so a first call costs as much as Get.
    return Get(key) != nullptr;
}

std::shared_ptr<const gfx::Image> BuiltinImages::Get(const std::string& key) {
    static std::map<std::string, std::shared_ptr<const gfx::Image>> cache;
    auto it = cache.find(key);
    if (it != cache.end())
        return it->second;
    if (key.rfind("builtin/", 0) != 0)
        return nullptr;
    std::shared_ptr<const gfx::Image> image = Make(key);
    // Unknown keys are not stored, which keeps the cache at no more than the 14 pictures that
    // exist.
    if (image)
        cache.emplace(key, image);
    return image;
}

}  // namespace app
