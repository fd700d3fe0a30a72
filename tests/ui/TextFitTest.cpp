// Best fit: a label shrinks until no word is split and its lines fit, never below its
// minimum, and keeps its size when it already fits.

#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "ui/Text.h"

namespace {

class TextFit : public uitest::UiTest {};

}  // namespace

TEST_F(TextFit, ShrinksUntilEveryWordFits) {
    // The fixed-advance measurer: 0.55 em per bold code point, lines 1.2 em high.
    struct Case {
        const char* text;
        float width, height, fontSize, minFontSize, expected;
    };
    const Case cases[] = {
        {"Sub", 120, 100, 30, 16, 30},            // fits: unchanged
        {"Groove A", 100, 100, 30, 16, 30},       // "Groove" = 6 x 16.5 = 99 fits in 100
        {"STUTTER 1/16", 100, 100, 30, 16, 25},   // 7 chars: 0.55 x 7 x s <= 100 -> s = 25
        {"FLANGERFASTER", 100, 100, 30, 16, 16},  // cannot fit: stops at the minimum
        {"Chord Pump", 60, 100, 30, 0, 30},       // no minimum: no best fit
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        scene::SceneObject* o = Box("Label", nullptr, 0, 0, c.width, c.height);
        auto* t = o->AddComponent<ui::Text>();
        t->SetBold(true);
        t->SetFontSize(c.fontSize);
        t->SetMinFontSize(c.minFontSize);
        t->SetText(c.text);
        EXPECT_FLOAT_EQ(t->EffectiveFontSize(), c.expected);
        if (c.minFontSize > 0 && c.expected > c.minFontSize) {
            EXPECT_LE(t->Layout().height, c.height);
        }
    }
}

TEST_F(TextFit, ShrinksUntilTheLinesFitTheHeight) {
    scene::SceneObject* o = Box("Label", nullptr, 0, 0, 60, 40);
    auto* t = o->AddComponent<ui::Text>();
    t->SetFontSize(30);
    t->SetMinFontSize(8);
    t->SetText("a b c d e f g h");
    const float fitted = t->EffectiveFontSize();
    EXPECT_LT(fitted, 30.0f);
    EXPECT_LE(t->Layout().height, 40.0f);
    // One size larger would not have fitted.
    t->SetMinFontSize(0);
    t->SetFontSize(fitted + 1);
    EXPECT_GT(t->Layout().height, 40.0f);
}
