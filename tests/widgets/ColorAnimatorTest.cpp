// ColorAnimator: the image or the text colour eases to the target; other holder values
// do nothing.
#include <gtest/gtest.h>

#include "../ui/UiTestSupport.h"
#include "ui/Image.h"
#include "ui/Text.h"
#include "widgets/ColorAnimator.h"

namespace {

class ColorAnimatorTest : public uitest::UiTest {};

// One object carries both an image and a text, so each case can check that the chosen element
// moves and that the other keeps its colour.
TEST_F(ColorAnimatorTest, AnimatesTheChosenElement) {
    scene::SceneObject* o = Box("Ok", nullptr, 0, 0, 100, 100);
    auto* image = o->AddComponent<ui::Image>();
    auto* text = o->AddComponent<ui::Text>();
    auto* anim = o->AddComponent<widgets::ColorAnimator>();
    const gfx::Color black{0, 0, 0, 1}, target{0.2f, 0.4f, 1, 1};
    struct Case {
        int holder;
        bool image, text;
    };
    // Holder 0 drives the image and 1 the text; 7 matches neither, and the call must leave both
    // black.
    const Case cases[] = {{0, true, false}, {1, false, true}, {7, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.holder);
        // The same components serve every case, so both go back to black before the next animation
        // starts.
        image->SetColor(black);
        text->SetColor(black);
        anim->colorHolderType = c.holder;
        anim->AnimateColorTo(target, 1.0f);
        Frames(30);
        const gfx::Color& moving = c.image ? image->GetColor() : text->GetColor();
        if (c.image || c.text) {
            // Blue runs from 0 to 1, so after 30 of 60 frames it reads the eased midpoint
            // directly.
            EXPECT_NEAR(moving.b, 0.5f, 1e-3);  // eased half way at half time
        }
        Frames(30);
        EXPECT_EQ(image->GetColor(), c.image ? target : black);
        EXPECT_EQ(text->GetColor(), c.text ? target : black);
    }
}

}  // namespace
