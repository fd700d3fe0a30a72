// What the snapshot comparison must catch and what it must let pass, on pictures drawn
// here with exact antialiasing: a snapshot-sized dark screen with a lamp, a status dot, a
// meter, a pad and a label of thin strokes.

#include "SnapshotDiff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace e2etest {
namespace {

constexpr int kW = 540, kH = 960;

struct Rgb {
    double r, g, b;
};
constexpr Rgb kBackground{18, 20, 28};
constexpr Rgb kLamp{250, 214, 40};
constexpr Rgb kLampOff{70, 70, 80};
constexpr Rgb kDot{60, 220, 120};
constexpr Rgb kMeter{250, 80, 90};
constexpr Rgb kPad{120, 60, 200};
constexpr Rgb kInk{235, 235, 240};

class Picture {
  public:
    Picture() : _rgba(static_cast<size_t>(kW) * kH * 4) {
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                Put(x, y, kBackground, 1.0);
    }

    // Coverage of each pixel by the shape, from 8 x 8 samples per pixel.
    void Fill(const std::function<bool(double, double)>& inside, double x0, double y0, double x1,
              double y1, Rgb color) {
        for (int y = std::max(0, static_cast<int>(y0) - 1);
             y < std::min(kH, static_cast<int>(y1) + 2); ++y)
            for (int x = std::max(0, static_cast<int>(x0) - 1);
                 x < std::min(kW, static_cast<int>(x1) + 2); ++x) {
                int hits = 0;
                for (int sy = 0; sy < 8; ++sy)
                    for (int sx = 0; sx < 8; ++sx)
                        hits += inside(x + (sx + 0.5) / 8.0, y + (sy + 0.5) / 8.0);
                if (hits)
                    Put(x, y, color, hits / 64.0);
            }
    }
    void Rect(double x, double y, double w, double h, Rgb color) {
        Fill([=](double px, double py) { return px >= x && px < x + w && py >= y && py < y + h; },
             x, y, x + w, y + h, color);
    }
    void Disk(double cx, double cy, double r, Rgb color) {
        Fill([=](double px, double py) { return std::hypot(px - cx, py - cy) <= r; }, cx - r,
             cy - r, cx + r, cy + r, color);
    }
    // A label's worth of thin vertical and slanted strokes, `stroke` pixels wide.
    void Label(double x, double y, double stroke) {
        for (int i = 0; i < 12; ++i) {
            const double sx = x + i * 7.0;
            Rect(sx, y, stroke, 14, kInk);
            Fill(
                [=](double px, double py) {
                    const double t = (py - y) / 14.0;
                    return t >= 0 && t <= 1 && std::abs(px - (sx + 2 + 3 * t)) <= stroke / 2;
                },
                sx, y, sx + 7, y + 14, kInk);
        }
    }
    // What another renderer does differently: its blending rounds otherwise, up to 3 levels
    // on every channel of every pixel something was drawn on.
    void RendererNoise() {
        uint32_t s = 12345;
        for (size_t p = 0; p < _rgba.size(); p += 4) {
            if (_rgba[p] == kBackground.r && _rgba[p + 1] == kBackground.g &&
                _rgba[p + 2] == kBackground.b)
                continue;
            for (int c = 0; c < 3; ++c) {
                s = s * 1664525u + 1013904223u;
                const int n = static_cast<int>((s >> 24) % 7) - 3;
                _rgba[p + c] = static_cast<uint8_t>(std::clamp(_rgba[p + c] + n, 0, 255));
            }
        }
    }
    const std::vector<uint8_t>& Rgba() const { return _rgba; }

  private:
    void Put(int x, int y, Rgb c, double a) {
        uint8_t* p = &_rgba[(static_cast<size_t>(y) * kW + x) * 4];
        p[0] = static_cast<uint8_t>(std::lround(p[0] * (1 - a) + c.r * a));
        p[1] = static_cast<uint8_t>(std::lround(p[1] * (1 - a) + c.g * a));
        p[2] = static_cast<uint8_t>(std::lround(p[2] * (1 - a) + c.b * a));
        p[3] = 255;
    }
    std::vector<uint8_t> _rgba;
};

// The screen, with what a case changes.
struct Screen {
    double dx = 0, dy = 0;  // every shape moved by a fraction of a pixel
    Rgb lamp = kLamp;       // the beat lamp, 16 x 16
    bool dot = true;        // the status dot, 6 px across
    double meter = 60;      // the meter's fill, 6 px tall
    double padX = 300;      // the pad's left edge
    double stroke = 1.6;    // the label's stroke width
    bool noise = false;

    Picture Draw() const {
        Picture p;
        p.Rect(40 + dx, 40 + dy, 16, 16, lamp);
        if (dot)
            p.Disk(23 + dx, 83 + dy, 3, kDot);
        p.Rect(40 + dx, 591 + dy, 100, 6, Rgb{60, 30, 34});
        p.Rect(40 + dx, 591 + dy, meter, 6, kMeter);
        p.Rect(padX + dx, 300 + dy, 16, 16, kPad);
        p.Label(200, 700, stroke);
        if (noise)
            p.RendererNoise();
        return p;
    }
};

SnapshotDiff Compare(const Screen& reference, const Screen& actual) {
    return CompareSnapshots(reference.Draw().Rgba(), actual.Draw().Rgba(), kW, kH);
}

std::string Describe(const SnapshotDiff& d) {
    return "max " + std::to_string(d.maxDifference) + ", mean " + std::to_string(d.meanDifference) +
           ", visible " + std::to_string(d.visiblePixels) + ", solid " +
           std::to_string(d.solidPixels);
}

// Differences one or two pixels wide along edges: some of them visible, none solid.
TEST(SnapshotDiff, RenderingNoisePasses) {
    struct Case {
        const char* what;
        Screen actual;
        bool visible;  // some pixels differ by more than kVisible
    };
    Screen subpixel;
    subpixel.dx = 0.4;
    subpixel.dy = -0.3;
    Screen otherRenderer;
    otherRenderer.noise = true;
    Screen otherRasteriser;  // glyph strokes a little thinner
    otherRasteriser.stroke = 1.35;
    otherRasteriser.noise = true;
    for (const Case& c : {Case{"every edge a fraction of a pixel off", subpixel, true},
                          Case{"another renderer's rounding", otherRenderer, false},
                          Case{"another font rasteriser", otherRasteriser, true}}) {
        const SnapshotDiff d = Compare(Screen{}, c.actual);
        EXPECT_GT(d.maxDifference, 0) << c.what << ": the case changes nothing";
        EXPECT_EQ(d.visiblePixels > 0, c.visible) << c.what << ": " << Describe(d);
        EXPECT_TRUE(d.Match()) << c.what << ": " << Describe(d);
    }
}

// Each change is far below the global share of differing pixels (0.1 % of a 540 x 960
// snapshot is 518 pixels), so only the local criterion sees it.
TEST(SnapshotDiff, SmallChangedFeaturesDiffer) {
    struct Case {
        const char* what;
        Screen actual;
    };
    Screen lamp;
    lamp.lamp = kLampOff;
    Screen dot;
    dot.dot = false;
    Screen meter;
    meter.meter = 50;
    Screen shifted;
    shifted.padX = 303;
    Screen shiftedNoisy = shifted;  // and rendered elsewhere
    shiftedNoisy.noise = true;
    shiftedNoisy.dx = 0.3;
    for (const Case& c :
         {Case{"a recoloured 16 x 16 lamp", lamp}, Case{"a missing status dot", dot},
          Case{"a meter 10 px shorter", meter}, Case{"a pad moved by 3 px", shifted},
          Case{"a pad moved by 3 px, other renderer", shiftedNoisy}}) {
        const SnapshotDiff d = Compare(Screen{}, c.actual);
        EXPECT_LT(static_cast<double>(d.visiblePixels) / static_cast<double>(d.pixels),
                  kMaxVisibleShare)
            << c.what;
        EXPECT_FALSE(d.Match()) << c.what << ": " << Describe(d);
        EXPECT_GE(d.solidX, 0) << c.what;
    }
}

TEST(SnapshotDiff, IdenticalPicturesMatchAndTheDiffImageMarksSolidAreas) {
    const Picture a = Screen{}.Draw();
    EXPECT_TRUE(CompareSnapshots(a.Rgba(), a.Rgba(), kW, kH).Match());

    Screen lamp;
    lamp.lamp = kLampOff;
    std::vector<uint8_t> image;
    const SnapshotDiff d = CompareSnapshots(a.Rgba(), lamp.Draw().Rgba(), kW, kH, &image);
    ASSERT_EQ(image.size(), a.Rgba().size());
    // The lamp's middle is solid (yellow: full red and green), a pixel far away is not.
    const uint8_t* mid = &image[(static_cast<size_t>(48) * kW + 48) * 4];
    EXPECT_EQ(mid[1], 255);
    EXPECT_GT(mid[0], 200);
    const uint8_t* far = &image[(static_cast<size_t>(900) * kW + 500) * 4];
    EXPECT_LT(far[0], 64);
    EXPECT_EQ(d.solidY >= 40 && d.solidY < 56, true) << d.solidY;
}

}  // namespace
}  // namespace e2etest
