// A frame drawn for real on the offscreen renderer: letterboxing, rounded panels, masks
// text with a coloured link that is hit where it is drawn, and buttons drawn pressed while held.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>

#include "UiTestSupport.h"
#include "gfx/OffscreenRenderer.h"
#include "gfx/SdlSession.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/Mask.h"
#include "ui/Text.h"
#include "ui/UiRenderer.h"

namespace {

class OffscreenDrawing : public uitest::UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        session = std::make_unique<gfx::SdlSession>(true);
        // 400 x 480: the canvas is scaled by 0.25 to 270 x 480, 65 pixels in from the left.
        output = std::make_unique<gfx::OffscreenRenderer>(400, 480);
    }
    void TearDown() override {
        ui_renderer.reset();
        output.reset();
        session.reset();
        UiTest::TearDown();
    }
    std::shared_ptr<gfx::Image> Draw() {
        gfx::Canvas& canvas = output->BeginFrame();
        if (!ui_renderer)
            ui_renderer = std::make_unique<ui::UiRenderer>();
        ui_renderer->DrawFrame(canvas);
        auto pixels = output->ReadPixels();
        output->EndFrame();
        return pixels;
    }
    static std::array<int, 3> At(const gfx::Image& img, int x, int y) {
        const size_t i = (static_cast<size_t>(y) * img.Width() + x) * 4;
        return {img.Pixels()[i], img.Pixels()[i + 1], img.Pixels()[i + 2]};
    }

    std::unique_ptr<gfx::SdlSession> session;
    std::unique_ptr<gfx::OffscreenRenderer> output;
    std::unique_ptr<ui::UiRenderer> ui_renderer;
};

constexpr std::array<int, 3> kBackground{0x11, 0x13, 0x19};

TEST_F(OffscreenDrawing, PanelsMasksAndLetterbox) {
    // Panel: canvas (80, 1200) 400 x 400 -> pixels x 85..185, y 80..180.
    scene::SceneObject* panel = Box("Panel", nullptr, 80, 1200, 400, 400);
    auto* image = panel->AddComponent<ui::Image>();
    image->SetColor({1, 0, 0, 1});
    image->SetCornerRadius(80);  // 20 pixels
    // Mask: canvas (600, 400) 200 x 200; its child spills far outside.
    scene::SceneObject* mask = Box("Mask", nullptr, 600, 400, 200, 200);
    mask->AddComponent<ui::Mask>();
    scene::SceneObject* spill = Box("Spill", mask, 400, 200, 800, 800);
    spill->AddComponent<ui::Image>()->SetColor({0, 1, 0, 1});

    auto img = Draw();
    ASSERT_EQ(img->Width(), 400);
    EXPECT_EQ(At(*img, 10, 240), kBackground);  // letterbox
    EXPECT_EQ(At(*img, 390, 240), kBackground);
    EXPECT_EQ(At(*img, 135, 130), (std::array<int, 3>{255, 0, 0}));  // panel centre
    EXPECT_EQ(At(*img, 86, 81), kBackground);  // cut away by the rounded corner
    EXPECT_EQ(At(*img, 135, 81), (std::array<int, 3>{255, 0, 0}));  // straight top edge
    // Mask rect: pixels x 215..265, y 330..380.
    EXPECT_EQ(At(*img, 240, 355), (std::array<int, 3>{0, 255, 0}));
    EXPECT_EQ(At(*img, 200, 355), kBackground);  // the child, clipped away
    EXPECT_EQ(At(*img, 240, 320), kBackground);
}

// A held button's background is drawn visibly apart from its released colour: a dark
// raised control lighter, a bright one and a white-tinted picture darker. Releasing it,
// or a press on an inert button, draws the authored colour.
TEST_F(OffscreenDrawing, AHeldButtonIsDrawnPressed) {
    struct Case {
        const char* name;
        const char* color;
        int direction;  // +1 lighter when pressed, -1 darker
    };
    const Case cases[] = {
        {"raised control", "#242836", +1},
        {"accent button", "#3C78FF", +1},
        {"light button", "#E8EAF0", -1},
        {"picture", "#FFFFFF", -1},
    };
    // The button: canvas (400, 800) 280 x 280 -> pixels around (165, 270).
    scene::SceneObject* o = Box("Button", nullptr, 400, 800, 280, 280);
    auto* image = o->AddComponent<ui::Image>();
    auto* button = o->AddComponent<ui::Button>();
    auto sum = [](const std::array<int, 3>& p) { return p[0] + p[1] + p[2]; };
    scene::PointerEvent e;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        image->SetColor(gfx::Color::FromHex(c.color));
        button->SetInteractable(true);
        const auto released = At(*Draw(), 165, 270);
        ASSERT_TRUE(button->OnPointerDown(e));
        const auto pressed = At(*Draw(), 165, 270);
        EXPECT_GT((sum(pressed) - sum(released)) * c.direction, 60)
            << "released " << sum(released) << ", pressed " << sum(pressed);
        button->OnPointerUp(e);
        EXPECT_EQ(At(*Draw(), 165, 270), released);
        button->SetInteractable(false);
        button->OnPointerDown(e);
        EXPECT_EQ(At(*Draw(), 165, 270), released) << "an inert button does not press";
    }
}

TEST_F(OffscreenDrawing, LinksAreDrawnInTheirColourAndHitWhereDrawn) {
    scene::SceneObject* o = Box("Text", nullptr, 0, 1600, 1080, 120);
    auto* text = o->AddComponent<ui::Text>();
    text->SetFontSize(80);
    text->SetColor({1, 1, 1, 1});
    text->SetText("Open <link=\"https://example.com\"><#3C78FF>Privacy</color></link>");
    auto img = Draw();
    // The fonts measured the layout: the link label lies after "Open ".
    const ui::TextLayoutResult& layout = text->Layout();
    const ui::TextSegment* link = nullptr;
    for (const auto& s : layout.segments)
        if (s.link == 0)
            link = &s;
    ASSERT_NE(link, nullptr);
    EXPECT_GT(link->x, 100);
    const float midX = link->x + link->w * 0.5f;
    const float midY = 1720 - (link->y + link->h * 0.5f);
    EXPECT_EQ(text->FindLinkAt({midX, midY}), std::optional<std::string>("https://example.com"));
    EXPECT_EQ(text->FindLinkAt({link->x - 60, midY}), std::nullopt);
    // Some pixels of the label are drawn in the link colour (blue dominant), none of
    // "Open" are.
    int blue = 0;
    const int py0 = static_cast<int>((1920 - 1720 + link->y) * 0.25f);
    const int py1 = static_cast<int>((1920 - 1720 + link->y + link->h) * 0.25f);
    for (int y = py0; y < py1; ++y)
        for (int x = 65 + static_cast<int>(link->x * 0.25f);
             x < 65 + static_cast<int>((link->x + link->w) * 0.25f); ++x) {
            auto c = At(*img, x, y);
            if (c[2] > 150 && c[0] < 120)
                ++blue;
        }
    EXPECT_GT(blue, 10);
    int whiteish = 0;
    for (int y = py0; y < py1; ++y)
        for (int x = 65; x < 65 + static_cast<int>(link->x * 0.25f) - 2; ++x) {
            auto c = At(*img, x, y);
            if (c[0] > 150 && c[1] > 150 && c[2] > 150)
                ++whiteish;
        }
    EXPECT_GT(whiteish, 10);
}

}  // namespace
