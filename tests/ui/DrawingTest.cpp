// Rect layout through drawing: anchors, pivots and the reference-canvas-to-window mapping
// as they reach the canvas, masks clipping, inactive objects skipped.
#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "ui/Image.h"
#include "ui/Mask.h"
#include "ui/Text.h"
#include "ui/UiRenderer.h"

namespace {

using uitest::RecordingCanvas;

class Drawing : public uitest::UiTest {};

void ExpectRect(const gfx::RectF& r, float x, float y, float w, float h) {
    EXPECT_NEAR(r.x, x, 1e-3);
    EXPECT_NEAR(r.y, y, 1e-3);
    EXPECT_NEAR(r.w, w, 1e-3);
    EXPECT_NEAR(r.h, h, 1e-3);
}

TEST_F(Drawing, AnchorsAndPivotsReachTheWindowScaledAndFlipped) {
    // Root fills the canvas; panel anchored top-right, pivot at its top-right corner.
    scene::SceneObject* root = scene::SceneObject::Create("Root");
    root->Rect().Stretch();
    scene::SceneObject* panel = scene::SceneObject::Create("Panel", root);
    panel->Rect().anchorMin = {1, 1};
    panel->Rect().anchorMax = {1, 1};
    panel->Rect().pivot = {1, 1};
    panel->Rect().anchoredPosition = {-40, -80};
    panel->Rect().sizeDelta = {200, 100};
    panel->AddComponent<ui::Image>()->SetColor({1, 0, 0, 1});
    // Child stretched inside the panel with offsets 10 on every side.
    scene::SceneObject* inner = scene::SceneObject::Create("Inner", panel);
    inner->Rect().anchorMin = {0, 0};
    inner->Rect().anchorMax = {1, 1};
    inner->Rect().SetOffsetMin({10, 10});
    inner->Rect().SetOffsetMax({-10, -10});
    inner->AddComponent<ui::Image>()->SetColor({0, 1, 0, 1});

    struct Case {
        int w, h;
        float scale, offX, offY;
    };
    const Case cases[] = {
        {1080, 1920, 1, 0, 0},
        {540, 960, 0.5f, 0, 0},
        {1080, 960, 0.5f, 270, 0},  // wide window: pillarboxed
        {540, 1200, 0.5f, 0, 120},  // tall window: letterboxed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        RecordingCanvas canvas(c.w, c.h);
        ui::UiRenderer renderer;
        renderer.DrawFrame(canvas);
        ASSERT_FALSE(canvas.ops.empty());
        EXPECT_EQ(canvas.ops[0].kind, "clear");
        EXPECT_EQ(canvas.ops[0].color, ui::UiRenderer::kBackground);
        auto rects = canvas.Of("rect");
        ASSERT_EQ(rects.size(), 2u);
        // Panel: canvas x 840..1040, y 1740..1840 (y up) -> window top = 1920 - 1840 = 80.
        ExpectRect(rects[0].rect, c.offX + 840 * c.scale, c.offY + 80 * c.scale, 200 * c.scale,
                   100 * c.scale);
        ExpectRect(rects[1].rect, c.offX + 850 * c.scale, c.offY + 90 * c.scale, 180 * c.scale,
                   80 * c.scale);
        EXPECT_EQ(rects[1].color, (gfx::Color{0, 1, 0, 1}));
    }
}

TEST_F(Drawing, PixelsAndCanvasPointsRoundTrip) {
    struct Case {
        int w, h;
        float px, py;  // pixel of canvas point (100, 200)
    };
    const Case cases[] = {
        {1080, 1920, 100, 1720}, {540, 960, 50, 860}, {1080, 960, 320, 860}, {540, 1200, 50, 980}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        ui::Viewport::SetWindowSize(c.w, c.h);
        const gfx::PointF p = ui::Viewport::ToPixelPoint(100, 200);
        EXPECT_FLOAT_EQ(p.x, c.px);
        EXPECT_FLOAT_EQ(p.y, c.py);
        const ui::CanvasPoint back = ui::Viewport::ToCanvas(p.x, p.y);
        EXPECT_NEAR(back.x, 100, 1e-3);
        EXPECT_NEAR(back.y, 200, 1e-3);
    }
    // A press on the pillarbox lies outside the canvas.
    ui::Viewport::SetWindowSize(1080, 960);
    EXPECT_LT(ui::Viewport::ToCanvas(10, 500).x, 0);
}

TEST_F(Drawing, HierarchyOrderMasksAndInactiveObjects) {
    scene::SceneObject* a = Box("A", nullptr, 0, 0, 100, 100);
    a->AddComponent<ui::Image>();
    a->AddComponent<ui::Mask>();
    scene::SceneObject* child = Box("Child", a, 50, 50, 500, 500);
    child->AddComponent<ui::Image>()->SetCornerRadius(18);
    scene::SceneObject* hidden = Box("Hidden", nullptr, 0, 0, 10, 10);
    hidden->AddComponent<ui::Image>();
    hidden->SetActive(false);
    scene::SceneObject* disabled = Box("Disabled", nullptr, 0, 0, 10, 10);
    disabled->AddComponent<ui::Image>()->SetEnabled(false);
    scene::SceneObject* clear = Box("Transparent", nullptr, 0, 0, 10, 10);
    clear->AddComponent<ui::Image>()->SetColor({1, 1, 1, 0});

    RecordingCanvas canvas(540, 960);
    ui::UiRenderer renderer;
    renderer.DrawFrame(canvas);
    std::vector<std::string> kinds;
    for (auto& op : canvas.ops)
        kinds.push_back(op.kind);
    // clear, canvas clip, A, mask clip, child, unclip, canvas unclip.
    const std::vector<std::string> expected = {"clear", "clip",   "rect",  "clip",
                                               "rect",  "unclip", "unclip"};
    EXPECT_EQ(kinds, expected);
    ExpectRect(canvas.ops[3].rect, 0, 910, 50, 50);  // the mask: A's rect
    EXPECT_FLOAT_EQ(canvas.ops[4].size, 9);          // corner radius scaled by 0.5
}

TEST_F(Drawing, TextSegmentsAreScaledAndColoured) {
    scene::SceneObject* o = Box("Label", nullptr, 100, 1000, 400, 60);
    auto* t = o->AddComponent<ui::Text>();
    t->SetFontSize(40);
    t->SetText("ab <#FF0000>cd</color>");
    RecordingCanvas canvas(540, 960);
    ui::UiRenderer renderer;
    renderer.DrawFrame(canvas);
    auto texts = canvas.Of("text");
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, "ab ");
    EXPECT_EQ(texts[1].text, "cd");
    EXPECT_EQ(texts[1].color, (gfx::Color{1, 0, 0, 1}));
    EXPECT_FLOAT_EQ(texts[0].size, 20);  // 40 units at scale 0.5
    // Top of the rect: canvas y 1060 -> window (1920 - 1060) * 0.5 = 430.
    EXPECT_FLOAT_EQ(texts[0].rect.y, 430);
    EXPECT_FLOAT_EQ(texts[0].rect.x, 50);
    // "ab " is 3 x 20 units wide at the reference size: 30 pixels later.
    EXPECT_FLOAT_EQ(texts[1].rect.x, 80);
}

}  // namespace
