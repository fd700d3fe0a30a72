/*
 * Checks how tagged text becomes positioned text, in two stages: RichText::Parse splits a string
 * into runs that carry a colour, a bold flag and a link index, and TextLayout::Layout places those
 * runs as segments in a box. The parser tests compare runs, links and PlainText. The layout tests
 * go through LayoutOf, whose fixed-advance measurer lets expected positions be worked out by hand.
 * The link index joins the stages: the parser sets it on a run, and LinkAt returns it for a point,
 * with -1 for no link.
 */
#include "ui/RichText.h"

#include <gtest/gtest.h>

#include "ui/TextLayout.h"

namespace {

using ui::RichDocument;
using ui::RichText;

// Base colour passed to the parser. A run outside every colour tag keeps it, so white after a
// closer shows that the tag's colour has ended.
const gfx::Color kWhite{1, 1, 1, 1};

// Tagged colours come from bytes divided by 255, so they are compared with a tolerance. 1e-3 is
// about a quarter of one byte step, tight enough to catch a value that is off by one.
void ExpectColor(const gfx::Color& c, float r, float g, float b, float a = 1) {
    EXPECT_NEAR(c.r, r, 1e-3);
    EXPECT_NEAR(c.g, g, 1e-3);
    EXPECT_NEAR(c.b, b, 1e-3);
    EXPECT_NEAR(c.a, a, 1e-3);
}

TEST(RichText, PlainTextStaysOneRun) {
    RichDocument d = RichText::Parse("Hello world", kWhite, false);
    ASSERT_EQ(d.runs.size(), 1u);
    EXPECT_EQ(d.runs[0].text, "Hello world");
    EXPECT_EQ(d.runs[0].link, -1);
    EXPECT_TRUE(d.links.empty());
}

TEST(RichText, ColourTagsInAllSpellingsNestAndClose) {
    struct Case {
        const char* text;
        const char* coloured;
        float r, g, b, a;
    };
    // Long form bare and quoted, short form, short form with alpha, and upper-case tag names with
    // lower-case digits. In the fourth case the last byte 0x80 is 128, giving an alpha of 128 /
    // 255 = 0.502.
    const Case cases[] = {
        {"a<color=#FF0000>red</color>b", "red", 1, 0, 0, 1},
        {"a<color=\"#00FF00\">grn</color>b", "grn", 0, 1, 0, 1},
        {"a<#3C78FF>lnk</color>b", "lnk", 60 / 255.f, 120 / 255.f, 1, 1},
        {"a<#0000FF80>half</color>b", "half", 0, 0, 1, 128 / 255.f},
        {"a<COLOR=#ff0000>up</COLOR>b", "up", 1, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        RichDocument d = RichText::Parse(c.text, kWhite, false);
        // ASSERT and not EXPECT, because the lines below index up to runs[2].
        ASSERT_EQ(d.runs.size(), 3u);
        EXPECT_EQ(d.runs[0].text, "a");
        EXPECT_EQ(d.runs[1].text, c.coloured);
        ExpectColor(d.runs[1].color, c.r, c.g, c.b, c.a);
        EXPECT_EQ(d.runs[2].text, "b");
        ExpectColor(d.runs[2].color, 1, 1, 1);
    }
}

// Colours behave as a stack: the first closer goes back from green to red, not to the white base,
// and the second one goes from red to white.
TEST(RichText, NestedColoursPopToTheOuterOne) {
    RichDocument d = RichText::Parse("<#FF0000>r<#00FF00>g</color>r2</color>w", kWhite, false);
    ASSERT_EQ(d.runs.size(), 4u);
    ExpectColor(d.runs[0].color, 1, 0, 0);
    ExpectColor(d.runs[1].color, 0, 1, 0);
    EXPECT_EQ(d.runs[2].text, "r2");
    ExpectColor(d.runs[2].color, 1, 0, 0);
    ExpectColor(d.runs[3].color, 1, 1, 1);
}

TEST(RichText, TaggedColoursFollowTheElementsOpacity) {
    RichDocument d = RichText::Parse("a<#FF000080>b</color>", gfx::Color{1, 1, 1, 0.5f}, false);
    ASSERT_EQ(d.runs.size(), 2u);
    ExpectColor(d.runs[0].color, 1, 1, 1, 0.5f);
    // The tag's alpha is multiplied by the base alpha and does not replace it: 0.5 * 128 / 255 =
    // 0.251.
    ExpectColor(d.runs[1].color, 1, 0, 0, 0.5f * 128 / 255.f);
}

TEST(RichText, UnknownOrBrokenTagsStayLiteral) {
    // The first three have a '<' with a later '>' but no valid tag between them; the last two end
    // before any '>'. PlainText must give back the input unchanged, so nothing may be dropped
    // while a tag is tried.
    const char* cases[] = {"a < b and c > d", "<i>x</i>", "<#GG0000>x", "5 <", "x <b"};
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(RichText::Parse(text, kWhite, false).PlainText(), text);
    }
    // A stray closer is accepted and ignored.
    EXPECT_EQ(RichText::Parse("a</color>b", kWhite, false).PlainText(), "ab");
}

// Runs of '<' before one '>' (the case a hostile label makes long) keep every '<' but the
// tag's own literal, and the tag after them still applies.
TEST(RichTextFaults, RunsOfOpenersStayLiteralBeforeATag) {
    // Of the four openers the first three are text and the fourth belongs to the bold tag. The two
    // at the end have no '>' after them and stay text too.
    RichDocument d = RichText::Parse("<<<<b>x</b><<", kWhite, false);
    ASSERT_EQ(d.runs.size(), 3u);
    EXPECT_EQ(d.runs[0].text, "<<<");
    EXPECT_FALSE(d.runs[0].bold);
    EXPECT_EQ(d.runs[1].text, "x");
    EXPECT_TRUE(d.runs[1].bold);
    EXPECT_EQ(d.runs[2].text, "<<");
    // The '>' after the first 200000 openers completes no tag, so it stays as text. Of the next
    // 1000, 999 stay and the last opens the bold tag. A parser that searched for the '>' afresh
    // from each opener would step over some 20 billion characters here.
    const std::string many = std::string(200000, '<') + ">" + std::string(1000, '<') + "b>y";
    const std::string plain = RichText::Parse(many, kWhite, false).PlainText();
    // Compared inside EXPECT_TRUE so that a failure prints the length and not two strings of about
    // 200000 characters.
    EXPECT_TRUE(plain == std::string(200000, '<') + ">" + std::string(999, '<') + "y")
        << plain.size() << " characters";
}

TEST(RichText, BoldAndLinksAreTracked) {
    RichDocument d = RichText::Parse(
        "See <link=\"https://a.example/p\"><b>Privacy</b></link> and <link=b.example>B</link>",
        kWhite, false);
    // Links are numbered from 0 in order of appearance, and a run's link field is an index into
    // this list. Ids are stored without their quotes.
    ASSERT_EQ(d.links.size(), 2u);
    EXPECT_EQ(d.links[0].id, "https://a.example/p");
    EXPECT_EQ(d.links[1].id, "b.example");
    EXPECT_EQ(d.PlainText(), "See Privacy and B");
    ASSERT_EQ(d.runs.size(), 4u);
    EXPECT_EQ(d.runs[1].text, "Privacy");
    EXPECT_TRUE(d.runs[1].bold);
    EXPECT_EQ(d.runs[1].link, 0);
    EXPECT_EQ(d.runs[2].link, -1);
    EXPECT_EQ(d.runs[3].link, 1);
}

TEST(RichText, RichTextOffKeepsTagsAsText) {
    // The third argument is the base bold flag and the fourth turns tag parsing off. The run is
    // bold because of the flag, not because of the literal tag.
    RichDocument d = RichText::Parse("<b>x</b>", kWhite, true, false);
    EXPECT_EQ(d.PlainText(), "<b>x</b>");
    EXPECT_TRUE(d.runs[0].bold);
}

// Fixed advance: every code point is 10 units wide at size 20, lines are 24 high.
ui::TextLayoutResult LayoutOf(const char* text, float w, float h, ui::HAlign ha, ui::VAlign va,
                              bool wrap) {
    ui::ApproxTextMeasurer m;
    return ui::TextLayout::Layout(RichText::Parse(text, kWhite, false), w, h, 20, ha, va, wrap, m);
}

TEST(TextLayout, WrapsAtWordsAndAligns) {
    // "aaa bbb" is 7 * 10 = 70 wide and fits in 75; with " ccc" it would be 110, so the line
    // breaks there and the next one starts 24 lower.
    auto l = LayoutOf("aaa bbb ccc", 75, 100, ui::HAlign::Left, ui::VAlign::Top, true);
    ASSERT_EQ(l.lineCount, 2);
    ASSERT_EQ(l.segments.size(), 2u);
    EXPECT_EQ(l.segments[0].text, "aaa bbb");
    EXPECT_FLOAT_EQ(l.segments[0].w, 70);
    EXPECT_EQ(l.segments[1].text, "ccc");  // the space at the wrap takes no room
    EXPECT_FLOAT_EQ(l.segments[1].x, 0);
    EXPECT_FLOAT_EQ(l.segments[1].y, 24);

    // "ab" is 20 wide and 24 high: centred in 100 x 100 it starts at (100 - 20) / 2 = 40 and (100
    // - 24) / 2 = 38. Right and bottom below give 80 and 76.
    auto c = LayoutOf("ab", 100, 100, ui::HAlign::Center, ui::VAlign::Middle, false);
    EXPECT_FLOAT_EQ(c.segments[0].x, 40);
    EXPECT_FLOAT_EQ(c.segments[0].y, 38);
    auto r = LayoutOf("ab", 100, 100, ui::HAlign::Right, ui::VAlign::Bottom, false);
    EXPECT_FLOAT_EQ(r.segments[0].x, 80);
    EXPECT_FLOAT_EQ(r.segments[0].y, 76);
}

TEST(TextLayout, HardBreaksAndLongWords) {
    auto l = LayoutOf("ab\n  cd", 1000, 100, ui::HAlign::Left, ui::VAlign::Top, true);
    ASSERT_EQ(l.lineCount, 2);
    EXPECT_EQ(l.segments[1].text, "  cd");  // spaces after a hard break are kept
    // A word wider than the box is cut between characters: three of 10 units fit in 35, which
    // gives abc, def, ghi and j.
    auto w = LayoutOf("abcdefghij", 35, 100, ui::HAlign::Left, ui::VAlign::Top, true);
    ASSERT_EQ(w.lineCount, 4);
    EXPECT_EQ(w.segments[0].text, "abc");
    EXPECT_EQ(w.segments[3].text, "j");
    auto nowrap = LayoutOf("aaa bbb ccc", 75, 100, ui::HAlign::Left, ui::VAlign::Top, false);
    EXPECT_EQ(nowrap.lineCount, 1);
}

TEST(TextLayout, LinkHitTesting) {
    // "See " = 40, "A" = 10 at x 40..50, " or " to 90, "B" at 90..100.
    auto l = LayoutOf("See <link=\"a\">A</link> or <link=\"b\">B</link>", 500, 24, ui::HAlign::Left,
                      ui::VAlign::Top, false);
    struct Case {
        float x, y;
        int link;
    };
    // Both links are hit, then come "See " and " or ", which carry no link. (45, 30) is within A's
    // width but below the 24-high line, and (101, 10) is just past the end of B.
    const Case cases[] = {{45, 10, 0},  {95, 10, 1},  {20, 10, -1},
                          {70, 10, -1}, {45, 30, -1}, {101, 10, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(ui::TextLayout::LinkAt(l, c.x, c.y), c.link);
    }
}

TEST(TextLayout, ParsesAlignment) {
    ui::HAlign h;
    ui::VAlign v;
    // The outputs start uninitialised, so ASSERT stops the test before they are read if parsing
    // fails. After the rejected strings at the end they are not looked at.
    ASSERT_TRUE(ui::TextLayout::ParseAlignment("middle-center", &h, &v));
    EXPECT_EQ(h, ui::HAlign::Center);
    EXPECT_EQ(v, ui::VAlign::Middle);
    ASSERT_TRUE(ui::TextLayout::ParseAlignment("top-right", &h, &v));
    EXPECT_EQ(h, ui::HAlign::Right);
    EXPECT_EQ(v, ui::VAlign::Top);
    EXPECT_FALSE(ui::TextLayout::ParseAlignment("middle-centre", &h, &v));
    EXPECT_FALSE(ui::TextLayout::ParseAlignment("", &h, &v));
}

}  // namespace
