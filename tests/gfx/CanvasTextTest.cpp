// Text through SDL_ttf and fontconfig: measured extents, drawn pixels within them, tint.
#include <string>

#include "CanvasFixture.h"
#include "gfx/FontLibrary.h"

namespace {

using gfxtest::CanvasFixture;

// Bounding box of pixels brighter than the background.
struct InkBox {
    // Starts inverted: the minimums lie far beyond any canvas coordinate and the maximums below
    // zero, so the first ink pixel replaces all four. Both ends are inclusive.
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    bool Empty() const { return x1 < 0; }
};

// Scans four bytes per pixel, row by row, and widens the box at each hit. It relies on the
// fixture's black clear; on a lighter background the whole image would count as ink.
InkBox FindInk(const gfx::Image& image) {
    InkBox box;
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x) {
            const uint8_t* p =
                image.Pixels().data() + (static_cast<size_t>(y) * image.Width() + x) * 4;
            // Summing the three channels ignores the faintest antialiased fringe: grey 10 gives 30
            // and is skipped, grey 11 gives 33 and counts.
            if (p[0] + p[1] + p[2] > 30) {
                box.x0 = std::min(box.x0, x);
                box.y0 = std::min(box.y0, y);
                box.x1 = std::max(box.x1, x);
                box.y1 = std::max(box.y1, y);
            }
        }
    return box;
}

struct TextCase {
    const char* name;
    const char* text;
    float size;
    bool bold;
};

class TextTest : public CanvasFixture, public ::testing::WithParamInterface<TextCase> {};

TEST_P(TextTest, DrawsWithinTheMeasuredExtent) {
    const TextCase& c = GetParam();
    gfx::SizeF size = canvas->MeasureText(c.text, c.size, c.bold);
    // DejaVu Sans: line height about 1.16 em, a glyph at least a third of an em wide.
    EXPECT_NEAR(size.h, 1.164f * c.size, 0.08f * c.size);
    // The length is in UTF-8 bytes, not glyphs, so accented text gets a stricter bound: "Grüße
    // ÄÖÜ" has 9 characters but 14 bytes, which at size 28 asks for more than about 129 pixels.
    EXPECT_GT(size.w, 0.33f * c.size * static_cast<float>(std::string(c.text).size()));
    const float x = 12, y = 20;
    // The y given is the top of the measured box, not the baseline, which is why the ink checks
    // below allow nothing above y.
    canvas->DrawText(c.text, x, y, c.size, c.bold, gfx::Color{1, 1, 1, 1});
    InkBox ink = FindInk(*Pixels());
    ASSERT_FALSE(ink.Empty());
    EXPECT_GE(ink.x0, x - 1);
    EXPECT_LE(ink.x1, x + size.w + 1);
    EXPECT_GE(ink.y0, y);
    EXPECT_LE(ink.y1, y + size.h);
    EXPECT_GT(ink.x1 - ink.x0, 0.8f * size.w);  // the ink spans most of the advance
}

INSTANTIATE_TEST_SUITE_P(Strings, TextTest,
                         ::testing::Values(TextCase{"Label", "Kick", 40, false},
                                           TextCase{"BoldPadLabel", "DELAY 1/8.", 30, true},
                                           TextCase{"Small", "bpm 125", 15, false},
                                           TextCase{"NonAscii", "Grüße ÄÖÜ", 28, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CanvasFixture, BoldIsWiderAndSizeScalesTheWidth) {
    gfx::SizeF regular = canvas->MeasureText("Launchpad", 40, false);
    gfx::SizeF bold = canvas->MeasureText("Launchpad", 40, true);
    gfx::SizeF small = canvas->MeasureText("Launchpad", 20, false);
    EXPECT_GT(bold.w, regular.w * 1.05f);
    // Half the size should give about half the width; the tolerance, 6% of the full width, is 12%
    // of the expected half.
    EXPECT_NEAR(small.w, regular.w / 2, regular.w * 0.06f);
    EXPECT_EQ(canvas->MeasureText("", 40, false).w, 0);
}

TEST_F(CanvasFixture, TextIsTintedWithItsColour) {
    canvas->DrawText("HHHH", 10, 10, 60, true, gfx::Color{1, 0, 0, 1});
    auto image = Pixels();
    int redOnly = 0, other = 0;
    for (size_t i = 0; i < image->Pixels().size(); i += 4) {
        const uint8_t* p = image->Pixels().data() + i;
        // Drawn red on black, a well-covered pixel keeps green and blue near zero; a glyph left
        // white would land in the other counter. Dim edge pixels are left to the second loop.
        if (p[0] > 200)
            ++(p[1] < 10 && p[2] < 10 ? redOnly : other);
    }
    EXPECT_GT(redOnly, 200);
    EXPECT_EQ(other, 0);
    // Antialiased glyph edges: some pixels are partly red.
    int partial = 0;
    for (size_t i = 0; i < image->Pixels().size(); i += 4)
        partial += image->Pixels()[i] > 20 && image->Pixels()[i] < 230;
    EXPECT_GT(partial, 20);
}

TEST_F(CanvasFixture, TextOutsideTheClipIsNotDrawn) {
    // Rows 0 to 49 stay visible. "Hidden" starts at row 100, wholly outside, while "Cut" starts at
    // 30 and at size 40 runs past row 50, so both skipping a text and cutting one are exercised.
    canvas->PushClip(gfx::RectF{0, 0, 256, 50});
    canvas->DrawText("Hidden", 10, 100, 30, false, gfx::Color{1, 1, 1, 1});
    canvas->DrawText("Cut", 10, 30, 40, false, gfx::Color{1, 1, 1, 1});
    canvas->PopClip();
    InkBox ink = FindInk(*Pixels());
    ASSERT_FALSE(ink.Empty());
    EXPECT_LT(ink.y1, 50);
}

}  // namespace

// The condensed cut draws the same letters narrower (long effect names fit a pad larger);
// where it is missing the condensed face is the plain one, to the pixel.
TEST_F(CanvasFixture, CondensedIsNarrowerAndFallsBackToThePlainFace) {
    gfx::FontLibrary& fonts = gfx::FontLibrary::Instance();
    ASSERT_TRUE(fonts.HasCondensed()) << "install fonts-dejavu-extra (scripts/setup-deps)";
    for (bool bold : {false, true}) {
        SCOPED_TRACE(bold ? "bold" : "regular");
        const gfx::SizeF plain = canvas->MeasureText("TREMOLO", 30, bold);
        const gfx::SizeF condensed = canvas->MeasureText("TREMOLO", 30, gfx::FontFace(bold, true));
        EXPECT_LT(condensed.w, plain.w * 0.95f);
        EXPECT_GT(condensed.w, plain.w * 0.8f);
        EXPECT_EQ(condensed.h, plain.h);
    }

    // The font library is one shared instance, so the family is captured here, before the change
    // below, and put back by the destructor on every way out of the test. Declared after
    // SetCondensedFamily, it would capture the bogus name.
    struct Restore {
        std::string family = gfx::FontLibrary::Instance().CondensedFamily();
        ~Restore() { gfx::FontLibrary::Instance().SetCondensedFamily(family); }
    } restore;
    fonts.SetCondensedFamily("LoopGrid No Such Family");
    EXPECT_FALSE(fonts.HasCondensed());
    EXPECT_EQ(fonts.FontPath(gfx::FontFace(true, true)), fonts.FontPath(gfx::FontFace(true)));
    // A canvas made now measures and draws the condensed face as the plain one.
    gfx::OffscreenRenderer fallback(kWidth, kHeight);
    gfx::Canvas& c = fallback.BeginFrame();
    c.Clear(gfx::Color{0, 0, 0, 1});
    EXPECT_EQ(c.MeasureText("TREMOLO", 30, gfx::FontFace(true, true)).w,
              c.MeasureText("TREMOLO", 30, true).w);
    c.DrawText("TREMOLO", 10, 10, 30, gfx::FontFace(true, true), gfx::Color{1, 1, 1, 1});
    // Read back before the canvas is cleared for the second drawing, which reuses the same frame.
    const auto condensedInk = fallback.ReadPixels();
    c.Clear(gfx::Color{0, 0, 0, 1});
    c.DrawText("TREMOLO", 10, 10, 30, true, gfx::Color{1, 1, 1, 1});
    EXPECT_EQ(condensedInk->Pixels(), fallback.ReadPixels()->Pixels());
}
