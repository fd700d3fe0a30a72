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

// A one-line label (no wrapping) shrinks down to its minimum and then ends with an
// ellipsis: whatever the text, what is drawn stays inside the rect.
TEST_F(TextFit, OneLineShrinksThenEndsWithAnEllipsis) {
    struct Case {
        const char* text;
        float width, fontSize, minFontSize;
        float expectedSize;
        bool truncated;
    };
    // 0.55 em per bold code point.
    const Case cases[] = {
        {"Deep House", 300, 46, 30, 46, false},    // 10 x 25.3 = 253 fits at full size
        {"Lo-Fi Dreams", 300, 46, 30, 45, false},  // 12 x 0.55 x 45 = 297
        {"A Very Long Kit Name Indeed", 300, 46, 30, 30, true},
        {"A Very Long Kit Name Indeed", 300, 46, 0, 46, true},  // no best fit: only the cut
        {"Wide", 10, 46, 30, 30, true},                         // not even one letter fits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        scene::SceneObject* o = Box("Label", nullptr, 0, 0, c.width, 80);
        auto* t = o->AddComponent<ui::Text>();
        t->SetBold(true);
        t->SetWrap(false);
        t->SetEllipsis(true);
        t->SetFontSize(c.fontSize);
        t->SetMinFontSize(c.minFontSize);
        t->SetText(c.text);
        EXPECT_FLOAT_EQ(t->EffectiveFontSize(), c.expectedSize);
        EXPECT_EQ(t->IsTruncated(), c.truncated);
        EXPECT_LE(t->Layout().width, c.width);
        EXPECT_EQ(t->Layout().lineCount, 1);
        std::string drawn;
        for (const auto& s : t->Layout().segments)
            drawn += s.text;
        if (c.truncated && !drawn.empty()) {
            EXPECT_EQ(drawn.substr(drawn.size() - 3), "\u2026");
            EXPECT_EQ(std::string(c.text).rfind(drawn.substr(0, drawn.size() - 3), 0), 0u);
        }
        if (!c.truncated) {
            EXPECT_EQ(drawn, c.text);
        }
    }
}
