/*
 * Checks the pure arithmetic that places items in a virtualised list or grid, with no scene or
 * views involved. Lengths and offsets are measured downwards from the start of the content. A
 * visible range is half open, running from the first visible item up to but excluding the last
 * index, so equal ends mean that nothing is visible.
 */
#include "ui/VirtualLayout.h"

#include <gtest/gtest.h>

namespace {

// Items repeat every 110 units (100 high plus 10 spacing) after a top padding of 20, so item i
// covers 20 + 110i to 120 + 110i.
ui::VirtualLayoutParams List() {
    ui::VirtualLayoutParams p;
    p.itemWidth = 1000;
    p.itemHeight = 100;
    p.spacingY = 10;
    p.padTop = 20;
    p.padBottom = 20;
    return p;
}

TEST(VirtualLayout, ListGeometry) {
    auto p = List();
    // With no items only the two paddings remain, and no spacing is counted.
    EXPECT_FLOAT_EQ(ui::VirtualLayout::ContentLength(p, 0), 40);
    // Spacing lies only between items: three items have two gaps of 10, which gives 360 in all.
    EXPECT_FLOAT_EQ(ui::VirtualLayout::ContentLength(p, 3), 20 + 300 + 20 + 20);
    EXPECT_FLOAT_EQ(ui::VirtualLayout::ItemRect(p, 2).y, 20 + 220);
    struct Case {
        float scroll, viewport;
        int first, last;
    };
    // An item that merely touches the viewport's edge is not visible. At scroll 100000, item 908
    // ends exactly there and is left out, while 909 starts at 100010. Scrolling past the end gives
    // an empty range at the item count, not an index beyond it.
    const Case cases[] = {
        {0, 300, 0, 3},    // 20..120, 130..230, 240..340 (partly)
        {125, 100, 1, 2},  // 125..225: item 0 ends at 120, item 2 starts at 240
        {0, 0, 0, 0},
        {200000, 300, 1000, 1000},
        {100000, 300, 909, 912},  // 99980..100280 from the first item
        {110, 20, 0, 1},          // only item 0 (ends at 120)
        {120, 10, 1, 1},          // only the gap 120..130
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.scroll << "+" << c.viewport);
        auto [f, l] = ui::VirtualLayout::VisibleRange(p, 1000, c.scroll, c.viewport);
        EXPECT_EQ(f, c.first);
        EXPECT_EQ(l, c.last);
    }
}

TEST(VirtualLayout, GridOfTwoColumns) {
    ui::VirtualLayoutParams p;
    p.columns = 2;
    p.itemWidth = 400;
    p.itemHeight = 400;
    p.spacingX = 20;
    p.spacingY = 20;
    // Lines round up: the third item opens a second line.
    EXPECT_EQ(ui::VirtualLayout::Lines(p, 3), 2);
    auto b = ui::VirtualLayout::ItemRect(p, 3);
    EXPECT_FLOAT_EQ(b.x, 420);
    EXPECT_FLOAT_EQ(b.y, 420);
    auto [f, l] = ui::VirtualLayout::VisibleRange(p, 7, 500, 300);
    EXPECT_EQ(f, 2);
    EXPECT_EQ(l, 4);
    auto [f2, l2] = ui::VirtualLayout::VisibleRange(p, 7, 1250, 500);
    EXPECT_EQ(f2, 6);
    EXPECT_EQ(l2, 7);  // the last line holds one cell
}

TEST(VirtualLayout, ScrollForItemClampsToContent) {
    auto p = List();
    // Item 10 starts at 20 + 1100 = 1120.
    EXPECT_FLOAT_EQ(ui::VirtualLayout::ScrollForItem(p, 1000, 10, 500, 0, 0), 1120);
    EXPECT_FLOAT_EQ(ui::VirtualLayout::ScrollForItem(p, 1000, 10, 500, 0.5f, 0.5f),
                    1120 + 50 - 250);
    // A far offset pins the list to its start; the end is clamped as well.
    EXPECT_FLOAT_EQ(ui::VirtualLayout::ScrollForItem(p, 1000, 0, 500, 50, 0), 0);
    const float max = ui::VirtualLayout::MaxScroll(p, 1000, 500);
    // Item 999 starts at 109910, but the content is 110030 long, so scrolling stops at 109530.
    EXPECT_FLOAT_EQ(ui::VirtualLayout::ScrollForItem(p, 1000, 999, 500, 0, 0), max);
    // An index beyond an empty list still gives a valid position, 0.
    EXPECT_FLOAT_EQ(ui::VirtualLayout::ScrollForItem(p, 0, 5, 500, 0, 0), 0);
}

}  // namespace
