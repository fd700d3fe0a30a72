// Rect layout: anchors, pivots, offsets, nesting, scale and rotation.

#include <gmock/gmock.h>

#include <cmath>

#include "SceneTestSupport.h"

using scene::Rect;
using scene::SceneObject;
using scene::Vector2;

namespace scenetest {
namespace {

using Layout = SceneTest;

// These are EXPECT checks, so one wrong edge still lets the other three report. The tolerance
// absorbs float rounding from anchor fractions and scaling, and the label tells which box failed
// when many are checked in a loop.
void ExpectRect(const Rect& got, const Rect& want, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, 1e-3) << what;
    EXPECT_NEAR(got.y, want.y, 1e-3) << what;
    EXPECT_NEAR(got.width, want.width, 1e-3) << what;
    EXPECT_NEAR(got.height, want.height, 1e-3) << what;
}

TEST_F(Layout, AnchorsPivotsAndSizesInsideAParent) {
    // The parent is a 400 x 200 box with its lower-left corner at (100, 300).
    struct Case {
        const char* what;
        Vector2 anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta;
        Rect expected;  // on the canvas
    };
    // Each expected box follows from the anchors' place in the parent, sizeDelta added to the
    // anchor span, and the pivot. For the inset case the size is 400 - 20 by 200 - 40, so 380 x
    // 160, centred on (300, 400), which puts the corner at (110, 320). For the upper-right case
    // the pivot sits at (500 - 5, 500 - 5), and taking off 30 x 40 gives (465, 455).
    const Case cases[] = {
        {"centred fixed size",
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {0, 0},
         {100, 50},
         {250, 375, 100, 50}},
        {"stretched fills", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, {100, 300, 400, 200}},
        {"stretched with inset",
         {0, 0},
         {1, 1},
         {0.5f, 0.5f},
         {0, 0},
         {-20, -40},
         {110, 320, 380, 160}},
        {"lower-left corner, pivot lower-left",
         {0, 0},
         {0, 0},
         {0, 0},
         {10, 20},
         {30, 40},
         {110, 320, 30, 40}},
        {"upper-right corner, pivot upper-right",
         {1, 1},
         {1, 1},
         {1, 1},
         {-5, -5},
         {30, 40},
         {465, 455, 30, 40}},
        {"pivot moves the box",
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {0, 1},
         {0, 0},
         {100, 50},
         {300, 350, 100, 50}},
        {"horizontal stretch, top strip",
         {0, 1},
         {1, 1},
         {0.5f, 1},
         {0, 0},
         {0, 30},
         {100, 470, 400, 30}},
        {"right half", {0.5f, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, {300, 300, 200, 200}},
    };
    for (const auto& c : cases) {
        // Start from an empty scene, or the parents and children of earlier cases would pile up
        // beside the new ones.
        Scenes().ResetForTests();
        auto* parent = SceneObject::Create("Parent");
        // With anchors and pivot at zero, anchoredPosition is directly the parent's lower-left
        // corner on the canvas.
        parent->Rect().anchorMin = parent->Rect().anchorMax = {0, 0};
        parent->Rect().pivot = {0, 0};
        parent->Rect().anchoredPosition = {100, 300};
        parent->Rect().sizeDelta = {400, 200};
        auto* child = SceneObject::Create("Child", parent);
        auto& r = child->Rect();
        r.anchorMin = c.anchorMin;
        r.anchorMax = c.anchorMax;
        r.pivot = c.pivot;
        r.anchoredPosition = c.anchoredPosition;
        r.sizeDelta = c.sizeDelta;
        ExpectRect(r.CanvasRectBounds(), c.expected, c.what);
        // Offsets describe the same box: setting them back reproduces it.
        const Vector2 omin = r.OffsetMin(), omax = r.OffsetMax();
        // Unrelated values wipe the position and size, so the box can only come back through the
        // two setters. The offsets had to be read before this, since they derive from these
        // fields; in the upper-right case they are (-35, -45) and (-5, -5), measured from the
        // anchor corner.
        r.anchoredPosition = {123, 456};
        r.sizeDelta = {7, 8};
        r.SetOffsetMin(omin);
        r.SetOffsetMax(omax);
        ExpectRect(r.CanvasRectBounds(), c.expected, std::string(c.what) + " via offsets");
    }
}

TEST_F(Layout, RootsLayOutInTheReferenceCanvas) {
    auto* root = SceneObject::Create("Root");
    root->Rect().Stretch();
    ExpectRect(root->Rect().CanvasRectBounds(), {0, 0, 1080, 1920}, "stretched root");
    // The anchors span the bottom edge, so the width is 1080 - 40 = 1040. The pivot lies at x =
    // 540, which puts the left edge at 540 - 520 = 20.
    auto* bar = SceneObject::Create("Bar", root);
    bar->Rect().anchorMin = {0, 0};
    bar->Rect().anchorMax = {1, 0};
    bar->Rect().pivot = {0.5f, 0};
    bar->Rect().sizeDelta = {-40, 120};
    bar->Rect().anchoredPosition = {0, 20};
    ExpectRect(bar->Rect().CanvasRectBounds(), {20, 20, 1040, 120}, "bottom bar");
}

TEST_F(Layout, OffsetsSetTheEdgesDirectly) {
    auto* root = SceneObject::Create("Root");
    root->Rect().Stretch();
    auto* panel = SceneObject::Create("Panel", root);
    panel->Rect().anchorMin = {0, 0};
    panel->Rect().anchorMax = {1, 1};
    // The minimum offset counts from the lower-left anchor and the maximum from the upper-right
    // one, so an inset there is negative: 1080 - 10 - 30 = 1040 wide and 1920 - 20 - 40 = 1860
    // high.
    panel->Rect().SetOffsetMin({10, 20});
    panel->Rect().SetOffsetMax({-30, -40});
    ExpectRect(panel->Rect().CanvasRectBounds(), {10, 20, 1040, 1860}, "inset panel");
    EXPECT_EQ(panel->Rect().OffsetMin(), (Vector2{10, 20}));
    EXPECT_EQ(panel->Rect().OffsetMax(), (Vector2{-30, -40}));
}

TEST_F(Layout, ScaleAndRotationApplyAboutThePivotAndCompose) {
    auto* root = SceneObject::Create("Root");
    root->Rect().anchorMin = root->Rect().anchorMax = {0, 0};
    root->Rect().pivot = {0, 0};
    root->Rect().sizeDelta = {200, 200};
    root->Rect().localScale = {2, 2, 1};
    auto* child = SceneObject::Create("Child", root);  // 100 x 100 at the centre
    // The child's centre is (100, 100) in the root, which doubles to (200, 200), and its 100 units
    // become 200, so it spans 100 to 300 on both axes.
    ExpectRect(child->Rect().CanvasRectBounds(), {100, 100, 200, 200}, "scaled parent");
    EXPECT_EQ(child->Rect().LossyScale(), (Vector2{2, 2}));

    child->Rect().rotation = 45;
    // Half the diagonal of the 200-unit square, about 141.4: how far a 45 degree turn makes it
    // reach from its pivot.
    const float half = 100 * std::sqrt(2.0f);
    ExpectRect(child->Rect().CanvasRectBounds(), {200 - half, 200 - half, 2 * half, 2 * half},
               "rotated child");
    EXPECT_TRUE(child->Rect().ContainsCanvasPoint({200, 200 + half - 1}));  // top vertex
    // This point lies within the bounding rectangle, so the hit test has to use the rotated shape:
    // the diamond needs |dx| + |dy| of at most 141.4, and here it is 190.
    EXPECT_FALSE(child->Rect().ContainsCanvasPoint({200 + 95, 200 + 95}));  // old corner
    EXPECT_TRUE(child->Rect().ContainsCanvasPoint({200 + 60, 200}));

    // Depth adds up along the parents: 3 - 1 = 2. The root's doubled x and y scale must not touch
    // it, or the result would be 5.
    child->Rect().z = 3;
    root->Rect().z = -1;
    EXPECT_FLOAT_EQ(child->Rect().CanvasZ(), 2);
}

TEST_F(Layout, ReparentingWithWorldPositionStaysKeepsTheBoxOnTheCanvas) {
    auto* a = SceneObject::Create("A");
    a->Rect().anchorMin = a->Rect().anchorMax = {0, 0};
    a->Rect().pivot = {0, 0};
    a->Rect().anchoredPosition = {100, 100};
    a->Rect().sizeDelta = {500, 500};
    auto* b = SceneObject::Create("B");
    b->Rect().anchorMin = {0, 0};
    b->Rect().anchorMax = {1, 1};
    // B differs from A in size, place and scale, so an item that merely kept its values would move
    // on the canvas.
    b->Rect().sizeDelta = {-300, -900};
    b->Rect().localScale = {0.5f, 0.5f, 1};
    auto* item = SceneObject::Create("Item", a);
    item->Rect().anchorMin = {0.2f, 0.2f};
    item->Rect().anchorMax = {0.4f, 0.6f};
    const Rect before = item->Rect().CanvasRectBounds();
    item->SetParent(b, true);
    ExpectRect(item->Rect().CanvasRectBounds(), before, "kept");
    EXPECT_EQ(item->Rect().anchorMin, (Vector2{0.2f, 0.2f}));
    // Without it the values stay and the box follows the new parent.
    const Vector2 position = item->Rect().anchoredPosition;
    // The values worked out for B are now read against A, so the box does not return to where it
    // began.
    item->SetParent(a, false);
    EXPECT_EQ(item->Rect().anchoredPosition, position);
    EXPECT_GT(std::abs(item->Rect().CanvasRectBounds().x - before.x), 1.0f);
}

}  // namespace
}  // namespace scenetest
