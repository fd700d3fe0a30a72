// Virtualised list and grid: only visible rows exist, rows are recycled and rebound,
// scrolling to an item (smooth and at once), drags with inertia, drags handed over from a
// pressed button.
#include <gtest/gtest.h>

#include <map>

#include "UiTestSupport.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/ScrollView.h"
#include "ui/Text.h"

namespace {

// Rows are an image with a label (and a button); binding writes "Item <i>".
class Adapter : public ui::ScrollViewAdapter {
  public:
    int count = 1000;
    int created = 0;
    int binds = 0;
    std::vector<int> clicked;
    std::map<scene::SceneObject*, int> boundTo;

    int GetItemCount() override { return count; }
    scene::SceneObject* CreateRowView(scene::SceneObject& content, int) override {
        ++created;
        scene::SceneObject* row = scene::SceneObject::Create("Row", &content);
        row->Rect().sizeDelta = {1000, 100};
        row->AddComponent<ui::Image>();
        auto* button = row->AddComponent<ui::Button>();
        button->OnClick.Subscribe([this, row] { clicked.push_back(boundTo[row]); });
        scene::SceneObject* label = scene::SceneObject::Create("Label", row);
        label->Rect().Stretch();
        label->AddComponent<ui::Text>();
        return row;
    }
    void BindRowView(scene::SceneObject& row, int index) override {
        ++binds;
        boundTo[&row] = index;
        row.Find("Label")->GetComponent<ui::Text>()->SetText("Item " + std::to_string(index));
    }
};

class ScrollViewTest : public uitest::UiTest {
  protected:
    // A 1000 x 550 viewport at (0, 100); rows 100 high with 10 spacing.
    ui::ScrollView* MakeList(Adapter& adapter, int columns = 1) {
        scene::SceneObject* o = Box("List", nullptr, 0, 100, 1000, 550);
        o->AddComponent<ui::Image>();
        auto* sv = o->AddComponent<ui::ScrollView>();
        sv->spacing = {0, 10};
        sv->columns = columns;
        if (columns > 1)
            sv->itemSize = {300, 100};
        sv->SetAdapter(&adapter);
        return sv;
    }
    static int ActiveRows(ui::ScrollView* sv) {
        int n = 0;
        for (size_t i = 0; i < sv->content->ChildCount(); ++i)
            n += sv->content->Child(i)->ActiveSelf() ? 1 : 0;
        return n;
    }
    static std::string LabelOf(scene::SceneObject* row) {
        return row->Find("Label")->GetComponent<ui::Text>()->GetText();
    }
};

TEST_F(ScrollViewTest, OnlyVisibleRowsExistAndRecycledRowsAreRebound) {
    Adapter adapter;
    ui::ScrollView* sv = MakeList(adapter);
    // 550 / 110 -> rows 0..4 (row 4 spans 440..540).
    EXPECT_EQ(sv->VisibleRows().size(), 5u);
    EXPECT_EQ(ActiveRows(sv), 5);
    EXPECT_FLOAT_EQ(sv->MaxScroll(), 1000 * 110 - 10 - 550);
    scene::SceneObject* row0 = sv->RowFor(0);
    ASSERT_NE(row0, nullptr);
    EXPECT_EQ(LabelOf(row0), "Item 0");
    // Row 0 sits at the top of the viewport: canvas y 650 down to 550.
    const scene::Rect r0 = row0->Rect().CanvasRectBounds();
    EXPECT_FLOAT_EQ(r0.y + r0.height, 650);
    EXPECT_FLOAT_EQ(r0.height, 100);
    EXPECT_FLOAT_EQ(r0.width, 1000);

    sv->SetScrollPosition(115);  // row 0 left the viewport, row 5 came in
    EXPECT_EQ(sv->RowFor(0), nullptr);
    ASSERT_NE(sv->RowFor(5), nullptr);
    EXPECT_EQ(sv->RowFor(5), row0);  // the same view, reused
    EXPECT_EQ(LabelOf(row0), "Item 5");
    const scene::Rect r5 = row0->Rect().CanvasRectBounds();
    EXPECT_FLOAT_EQ(r5.y + r5.height, 650 + 115 - 550);

    // Scroll through the whole list: the views made stay bounded by what fits.
    for (float s = 0; s <= sv->MaxScroll(); s += 37)
        sv->SetScrollPosition(s);
    sv->SetScrollPosition(sv->MaxScroll());
    EXPECT_LE(adapter.created, 7);
    EXPECT_EQ(sv->CreatedRowCount(), adapter.created);
    EXPECT_LE(ActiveRows(sv), 6);
    ASSERT_NE(sv->RowFor(999), nullptr);
    EXPECT_EQ(LabelOf(sv->RowFor(999)), "Item 999");
    const scene::Rect last = sv->RowFor(999)->Rect().CanvasRectBounds();
    EXPECT_FLOAT_EQ(last.y, 100);  // the last row ends at the viewport's bottom

    // Fewer items: every visible row is rebound and the position is clamped.
    adapter.count = 3;
    sv->NotifyDataChanged();
    EXPECT_FLOAT_EQ(sv->ScrollPosition(), 0);
    EXPECT_EQ(sv->VisibleRows().size(), 3u);
    EXPECT_EQ(ActiveRows(sv), 3);
    EXPECT_EQ(LabelOf(sv->RowFor(2)), "Item 2");
    adapter.count = 0;
    sv->NotifyDataChanged();
    EXPECT_TRUE(sv->VisibleRows().empty());
    EXPECT_EQ(ActiveRows(sv), 0);
}

TEST_F(ScrollViewTest, GridRowsHoldSeveralCells) {
    Adapter adapter;
    adapter.count = 7;
    ui::ScrollView* sv = MakeList(adapter, 3);
    EXPECT_EQ(sv->VisibleRows().size(), 7u);  // three lines of 100 fit in 550
    const scene::Rect c4 = sv->RowFor(4)->Rect().CanvasRectBounds();
    EXPECT_FLOAT_EQ(c4.x, 300);
    EXPECT_FLOAT_EQ(c4.y + c4.height, 650 - 110);
    EXPECT_FLOAT_EQ(c4.width, 300);
}

TEST_F(ScrollViewTest, SmoothScrollEasesToTheItemAndRefusesToCutIn) {
    Adapter adapter;
    ui::ScrollView* sv = MakeList(adapter);
    bool done = false;
    ASSERT_TRUE(sv->SmoothScrollTo(100, 2.0f, 0, 0, [&] { done = true; }));
    EXPECT_FALSE(sv->SmoothScrollTo(5, 1.0f));  // one already runs
    Frames(60);                                 // half way in time
    EXPECT_NEAR(sv->ScrollPosition(), 11000 * 0.5f, 200);
    Frames(60);
    EXPECT_TRUE(done);
    EXPECT_FLOAT_EQ(sv->ScrollPosition(), 11000);
    EXPECT_EQ(LabelOf(sv->RowFor(100)), "Item 100");
    EXPECT_FLOAT_EQ(sv->RowFor(100)->Rect().CanvasRectBounds().y + 100, 650);

    // A far offset (50 viewports) pins the list to its start.
    ASSERT_TRUE(sv->SmoothScrollTo(0, 2.0f, 50, 0));
    Frames(121);
    EXPECT_FLOAT_EQ(sv->ScrollPosition(), 0);
    sv->ScrollTo(10, 0.5f, 0.5f);  // item centre at the viewport centre
    EXPECT_FLOAT_EQ(sv->ScrollPosition(), 1100 + 50 - 275);
}

TEST_F(ScrollViewTest, DragFromAButtonScrollsWithInertiaAndCancelsTheClick) {
    Adapter adapter;
    ui::ScrollView* sv = MakeList(adapter);
    // Tap a row: its button clicks.
    Tap(500, 600);
    EXPECT_EQ(adapter.clicked, (std::vector<int>{0}));
    // Press the same row and drag up by 300 over a few frames: the list scrolls.
    Down(0, 500, 600);
    for (int i = 1; i <= 6; ++i) {
        Move(0, 500, 600 + 50 * i);
        Frames(1);
    }
    Up(0, 500, 900);
    EXPECT_EQ(adapter.clicked.size(), 1u);  // no click after a drag
    const float released = sv->ScrollPosition();
    EXPECT_NEAR(released, 300, 1e-3);
    EXPECT_GT(sv->Velocity(), 0);
    Frames(30);
    EXPECT_GT(sv->ScrollPosition(), released);  // keeps gliding
    Frames(600);
    EXPECT_FLOAT_EQ(sv->Velocity(), 0);  // and comes to rest
    const float rest = sv->ScrollPosition();
    Frames(10);
    EXPECT_FLOAT_EQ(sv->ScrollPosition(), rest);
    // A press on a row stops a glide at once.
    Down(0, 500, 300);
    for (int i = 1; i <= 3; ++i) {
        Move(0, 500, 300 + 60 * i);
        Frames(1);
    }
    Up(0, 500, 480);
    Frames(1);
    EXPECT_GT(sv->Velocity(), 0);
    Down(1, 500, 300);
    EXPECT_FLOAT_EQ(sv->Velocity(), 0);
    Up(1, 500, 300);
    // Dragging down at the top stays at the top.
    sv->SetScrollPosition(0);
    Down(2, 500, 300);
    Move(2, 500, 200);
    Move(2, 500, 100);
    Up(2, 500, 100);
    EXPECT_FLOAT_EQ(sv->ScrollPosition(), 0);
}

TEST_F(ScrollViewTest, DataChangesKeepOrDropAGlide) {
    Adapter adapter;
    ui::ScrollView* sv = MakeList(adapter);
    auto fling = [&] {
        Down(0, 500, 300);
        for (int i = 1; i <= 3; ++i) {
            Move(0, 500, 300 + 60 * i);
            Frames(1);
        }
        Up(0, 500, 480);
    };
    fling();
    ASSERT_GT(sv->Velocity(), 0);
    const int bindsBefore = adapter.binds;
    adapter.count = 2000;
    sv->NotifyDataChanged(true);
    EXPECT_GT(sv->Velocity(), 0);
    EXPECT_GT(adapter.binds, bindsBefore);  // the visible rows were bound again
    sv->NotifyDataChanged(false);
    EXPECT_FLOAT_EQ(sv->Velocity(), 0);
}

TEST_F(ScrollViewTest, WithoutAnAdapterTheAuthoredContentScrolls) {
    scene::SceneObject* o = Box("Panel", nullptr, 0, 0, 1000, 500);
    scene::SceneObject* content = scene::SceneObject::Create("Content", o);
    content->Rect().anchorMin = {0, 1};
    content->Rect().anchorMax = {1, 1};
    content->Rect().pivot = {0.5f, 1};
    content->Rect().sizeDelta = {0, 1500};
    content->AddComponent<ui::Image>();
    auto* sv = o->AddComponent<ui::ScrollView>();
    sv->inertia = false;
    EXPECT_EQ(sv->content.Get(), content);
    EXPECT_FLOAT_EQ(sv->MaxScroll(), 1000);
    Down(0, 500, 100);
    Move(0, 500, 400);
    Move(0, 500, 700);  // 600 up
    Up(0, 500, 700);
    EXPECT_FLOAT_EQ(sv->ScrollPosition(), 600);
    EXPECT_FLOAT_EQ(content->Rect().CanvasRectBounds().y + 1500, 500 + 600);
    Frames(5);
    EXPECT_FLOAT_EQ(sv->ScrollPosition(), 600);  // no inertia
    sv->SetScrollPosition(5000);
    EXPECT_FLOAT_EQ(sv->ScrollPosition(), 1000);
}

}  // namespace
