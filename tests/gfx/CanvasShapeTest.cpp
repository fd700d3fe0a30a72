// Shapes on the offscreen canvas: covered areas match the geometry, edges are
// antialiased, translucent shapes blend once everywhere, clipping holds.
#include <cmath>
#include <numbers>
#include <string>

#include "CanvasFixture.h"

namespace {

using gfxtest::CanvasFixture;
const gfx::Color kWhite{1, 1, 1, 1};
constexpr double kPi = std::numbers::pi;

struct RoundedCase {
    const char* name;
    gfx::RectF rect;
    float radius;
};

class RoundedRectTest : public CanvasFixture, public ::testing::WithParamInterface<RoundedCase> {};

TEST_P(RoundedRectTest, CoveredAreaMatchesGeometryWithSoftEdges) {
    const RoundedCase& c = GetParam();
    canvas->FillRoundedRect(c.rect, c.radius, kWhite);
    auto image = Pixels();
    float r = std::min({c.radius, c.rect.w / 2, c.rect.h / 2});
    double area = c.rect.w * c.rect.h - (4 - kPi) * r * r;
    EXPECT_NEAR(CoveredArea(*image), area, 0.01 * area + 2.0);

    // Well inside: fully covered; well outside the box: untouched.
    int cx = static_cast<int>(c.rect.x + c.rect.w / 2),
        cy = static_cast<int>(c.rect.y + c.rect.h / 2);
    EXPECT_EQ(Channel(*image, cx, cy, 0), 255);
    EXPECT_EQ(Channel(*image, static_cast<int>(c.rect.x) - 2, cy, 0), 0);
    EXPECT_EQ(Channel(*image, cx, static_cast<int>(c.rect.y + c.rect.h) + 2, 0), 0);
    if (r >= 4) {
        // The box corner lies outside the arc.
        EXPECT_EQ(Channel(*image, static_cast<int>(c.rect.x), static_cast<int>(c.rect.y), 0), 0);
        // Along the arc there are partially covered pixels (antialiasing).
        int partial = 0;
        for (int y = static_cast<int>(c.rect.y); y < c.rect.y + r; ++y)
            for (int x = static_cast<int>(c.rect.x); x < c.rect.x + r; ++x) {
                int v = Channel(*image, x, y, 0);
                partial += v > 10 && v < 245;
            }
        EXPECT_GE(partial, static_cast<int>(r * 0.8));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, RoundedRectTest,
    ::testing::Values(RoundedCase{"LargeWithCornerMasksAndBands", {20, 20, 200, 120}, 18},
                      RoundedCase{"FractionalEdges", {20.25f, 30.5f, 180.7f, 90.3f}, 12},
                      RoundedCase{"SmallAsOneMask", {10, 10, 30, 20}, 6},
                      RoundedCase{"Circle", {40, 40, 100, 100}, 50},
                      RoundedCase{"RadiusClamped", {40, 40, 160, 40}, 100},
                      RoundedCase{"SquareCorners", {50.5f, 60.5f, 120, 80}, 0},
                      RoundedCase{"ThinHorizontalBar", {10.3f, 100.6f, 200.4f, 6.2f}, 3},
                      RoundedCase{"ThinVerticalBar", {100.5f, 10.2f, 8, 200}, 4}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CanvasFixture, SquareRectWithFractionalEdgesCoversEdgePixelsPartially) {
    canvas->FillRoundedRect(gfx::RectF{10.5f, 20.25f, 50, 30}, 0, kWhite);
    auto image = Pixels();
    EXPECT_NEAR(Channel(*image, 10, 30, 0), 128, 1);  // left column half covered
    EXPECT_NEAR(Channel(*image, 30, 20, 0), 191, 1);  // top row three quarters
    EXPECT_NEAR(Channel(*image, 60, 30, 0), 128, 1);  // right column half covered
    EXPECT_NEAR(Channel(*image, 10, 20, 0), 96, 2);   // corner: product
    EXPECT_EQ(Channel(*image, 30, 30, 0), 255);
}

TEST_F(CanvasFixture, TranslucentFillBlendsOnceEverywhere) {
    // A seam or overlap between the parts of a shape would show as a brighter line.
    canvas->FillRoundedRect(gfx::RectF{8.3f, 8.6f, 230, 200}, 24, gfx::Color{1, 1, 1, 0.5f});
    auto image = Pixels();
    int maxValue = 0;
    for (size_t i = 0; i < image->Pixels().size(); i += 4)
        maxValue = std::max<int>(maxValue, image->Pixels()[i]);
    EXPECT_LE(maxValue, 129);
    EXPECT_GE(Channel(*image, 120, 100, 0), 126);
}

TEST_F(CanvasFixture, StrokeCoversARingOfItsThickness) {
    gfx::RectF rect{20.5f, 30, 180, 120};
    float radius = 20, t = 3;
    canvas->StrokeRoundedRect(rect, radius, t, kWhite);
    auto image = Pixels();
    double outer = rect.w * rect.h - (4 - kPi) * radius * radius;
    double ri = radius - t;
    double inner = (rect.w - 2 * t) * (rect.h - 2 * t) - (4 - kPi) * ri * ri;
    EXPECT_NEAR(CoveredArea(*image), outer - inner, 0.02 * (outer - inner));
    EXPECT_EQ(Channel(*image, 110, 90, 0), 0);    // hollow
    EXPECT_EQ(Channel(*image, 110, 31, 0), 255);  // on the ring
}

struct CircleCase {
    const char* name;
    float cx, cy, r;
};

class CircleTest : public CanvasFixture, public ::testing::WithParamInterface<CircleCase> {};

TEST_P(CircleTest, AreaIsPiRSquared) {
    const CircleCase& c = GetParam();
    canvas->FillCircle(c.cx, c.cy, c.r, kWhite);
    double area = kPi * c.r * c.r;
    EXPECT_NEAR(CoveredArea(*Pixels()), area, 0.01 * area + 1.0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, CircleTest,
                         ::testing::Values(CircleCase{"Large", 128, 128, 100},
                                           CircleCase{"SmallOffGrid", 50.3f, 60.7f, 7.5f},
                                           CircleCase{"Tiny", 20, 20, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CanvasFixture, LinesCoverLengthTimesThickness) {
    canvas->DrawLine(20, 30, 220, 180, 4, kWhite);  // diagonal, length 250
    EXPECT_NEAR(CoveredArea(*Pixels()), 250.0 * 4, 15);
    canvas->Clear(gfx::Color{0, 0, 0, 1});
    canvas->DrawLine(10, 100.5f, 210, 100.5f, 2, kWhite);  // horizontal
    auto image = Pixels();
    EXPECT_NEAR(CoveredArea(*image), 400, 2);
    EXPECT_EQ(Channel(*image, 100, 100, 0), 255);
    EXPECT_NEAR(Channel(*image, 100, 99, 0), 128, 1);
}

TEST_F(CanvasFixture, ClipsNestAndAnEmptyClipDrawsNothing) {
    canvas->PushClip(gfx::RectF{50, 50, 100, 100});
    canvas->PushClip(gfx::RectF{100, 0, 200, 120});  // intersects to 100..150 x 50..120
    canvas->FillRoundedRect(gfx::RectF{0, 0, 256, 256}, 0, kWhite);
    canvas->PopClip();
    canvas->PushClip(gfx::RectF{0, 0, 10, 10});  // outside the outer clip: empty
    canvas->FillRoundedRect(gfx::RectF{0, 0, 256, 256}, 0, kWhite);
    canvas->PopClip();
    canvas->PopClip();
    auto image = Pixels();
    EXPECT_NEAR(CoveredArea(*image), 50.0 * 70.0, 0.5);
    EXPECT_EQ(Channel(*image, 120, 60, 0), 255);
    EXPECT_EQ(Channel(*image, 60, 60, 0), 0);
    // After the last pop, drawing is unclipped again.
    canvas->FillCircle(20, 220, 10, kWhite);
    EXPECT_EQ(Channel(*Pixels(), 20, 220, 0), 255);
}

TEST_F(CanvasFixture, ColourAndAlphaBlendOverTheBackground) {
    canvas->Clear(gfx::Color::FromHex("#111319"));
    canvas->FillRoundedRect(gfx::RectF{10, 10, 100, 100}, 18, gfx::Color::FromHex("#3C78FF80"));
    auto image = Pixels();
    // 0x3C * a + 0x11 * (1 - a) with a = 128/255
    EXPECT_NEAR(Channel(*image, 60, 60, 0), (0x3C * 128 + 0x11 * 127) / 255, 1);
    EXPECT_NEAR(Channel(*image, 60, 60, 2), (0xFF * 128 + 0x19 * 127) / 255, 1);
    EXPECT_EQ(Channel(*image, 60, 60, 3), 255);
}

TEST_F(CanvasFixture, GrowingBarsAndMovingPanelsReuseTheirMasks) {
    // A progress bar that grows every frame and a panel that slides by whole pixels must
    // not make a new mask each time: only their corners and caps are masks.
    for (int i = 0; i < 200; ++i) {
        canvas->FillRoundedRect(gfx::RectF{10.25f, 20, 60 + i * 0.5f, 6}, 3, kWhite);
        canvas->FillRoundedRect(gfx::RectF{static_cast<float>(i % 50), 100, 150, 100}, 18, kWhite);
    }
    auto stats = renderer->Sdl().Stats();
    EXPECT_LE(stats.maskTextures, 8u);
}

}  // namespace
