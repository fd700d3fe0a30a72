// Pointer routing: topmost hit, bubbling to the first handler, drags and ups to the
// component that took the down, several pointers at once, clicks, masks.
#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "ui/Button.h"
#include "ui/EventSystem.h"
#include "ui/Image.h"
#include "ui/Mask.h"

namespace {

// Records every pointer hook it gets; handles downs when `take` is set.
class Probe : public scene::Component {
  public:
    bool take = true;
    bool useDrags = true;
    std::vector<std::string> log;
    bool HandlesPointer() const override { return true; }
    bool OnPointerDown(const scene::PointerEvent& e) override {
        log.push_back("down" + std::to_string(e.pointerId));
        return take;
    }
    bool OnDrag(const scene::PointerEvent& e) override {
        log.push_back("drag" + std::to_string(e.pointerId));
        return useDrags;
    }
    bool OnPointerUp(const scene::PointerEvent& e) override {
        log.push_back("up" + std::to_string(e.pointerId));
        return true;
    }
    bool OnPointerClick(const scene::PointerEvent& e) override {
        log.push_back("click" + std::to_string(e.pointerId));
        return true;
    }
};

class PointerRouting : public uitest::UiTest {};

TEST_F(PointerRouting, TwoPointersHoldTwoTargetsAtOnce) {
    scene::SceneObject* left = Box("Left", nullptr, 0, 0, 500, 500);
    left->AddComponent<ui::Image>();
    auto* pl = left->AddComponent<Probe>();
    scene::SceneObject* right = Box("Right", nullptr, 600, 0, 400, 500);
    right->AddComponent<ui::Image>();
    auto* pr = right->AddComponent<Probe>();

    Down(0, 100, 100);
    Down(1, 700, 100);
    EXPECT_EQ(ui::EventSystem::Instance().PressedBy(0), pl);
    EXPECT_EQ(ui::EventSystem::Instance().PressedBy(1), pr);
    // Pointer 1 wanders over the left target: its drags still go to the right one.
    Move(1, 200, 100);
    Up(0, 100, 100);
    Up(1, 200, 100);
    EXPECT_EQ(pl->log, (std::vector<std::string>{"down0", "up0", "click0"}));
    EXPECT_EQ(pr->log, (std::vector<std::string>{"down1", "drag1", "up1"}));
    EXPECT_FALSE(ui::EventSystem::Instance().IsPointerDown(0));
}

TEST_F(PointerRouting, PressBubblesToTheFirstHandlerAndTopmostWins) {
    scene::SceneObject* parent = Box("Parent", nullptr, 0, 0, 1000, 1000);
    parent->AddComponent<ui::Image>();
    auto* outer = parent->AddComponent<Probe>();
    scene::SceneObject* mid = Box("Mid", parent, 0, 0, 800, 800);
    auto* declining = mid->AddComponent<Probe>();
    declining->take = false;  // sees the down, does not take it
    scene::SceneObject* label = Box("Label", mid, 0, 0, 400, 400);
    label->AddComponent<ui::Image>();  // a raycast target with no handler
    scene::SceneObject* over = Box("Over", parent, 300, 300, 200, 200);
    auto* overImage = over->AddComponent<ui::Image>();
    auto* top = over->AddComponent<Probe>();

    Tap(100, 100);  // on Label: bubbles past Mid (declines) to Parent
    EXPECT_EQ(declining->log, (std::vector<std::string>{"down0"}));
    EXPECT_EQ(outer->log, (std::vector<std::string>{"down0", "up0", "click0"}));

    Tap(350, 350);  // Over is drawn after Mid's subtree, so it is on top
    EXPECT_EQ(top->log, (std::vector<std::string>{"down0", "up0", "click0"}));

    overImage->SetRaycastTarget(false);  // now the press falls through to Label
    top->log.clear();
    outer->log.clear();
    Tap(350, 350);
    EXPECT_TRUE(top->log.empty());
    EXPECT_EQ(outer->log.front(), "down0");
    EXPECT_EQ(ui::EventSystem::Instance().Raycast({350, 350})->Object(), label);
    EXPECT_EQ(ui::EventSystem::Instance().Raycast({1050, 1050}), nullptr);
}

TEST_F(PointerRouting, ClickNeedsUpOnTheTargetWithoutABigDrag) {
    scene::SceneObject* b = Box("Button", nullptr, 0, 0, 400, 400);
    b->AddComponent<ui::Image>();
    auto* button = b->AddComponent<ui::Button>();
    int clicks = 0;
    button->OnClick.Subscribe([&] { ++clicks; });
    struct Case {
        float upX, upY, viaX;
        int clicks;
    };
    const Case cases[] = {
        {110, 100, 110, 1},  // small wobble
        {500, 100, 500, 0},  // released outside
        {100, 100, 300, 0},  // dragged far and back
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.upX << " via " << c.viaX);
        clicks = 0;
        Down(0, 100, 100);
        Move(0, c.viaX, 100);
        Up(0, c.upX, c.upY);
        EXPECT_EQ(clicks, c.clicks);
    }
    button->SetInteractable(false);
    clicks = 0;
    Tap(100, 100);
    EXPECT_EQ(clicks, 0);
}

TEST_F(PointerRouting, MasksClipHitsAndDestroyedTargetsAreSafe) {
    scene::SceneObject* m = Box("Mask", nullptr, 0, 0, 200, 200);
    m->AddComponent<ui::Mask>();
    scene::SceneObject* big = Box("Big", m, 0, 0, 1000, 1000);
    big->AddComponent<ui::Image>();
    auto* probe = big->AddComponent<Probe>();
    Tap(500, 500);  // outside the mask: nothing
    EXPECT_TRUE(probe->log.empty());
    Down(3, 100, 100);
    EXPECT_EQ(probe->log, (std::vector<std::string>{"down3"}));
    big->Destroy();
    scene::SceneManager::Instance().ProcessDestroyQueue();
    Move(3, 120, 100);
    Up(3, 120, 100);  // the holder is gone: nothing is called, nothing crashes
    EXPECT_FALSE(ui::EventSystem::Instance().IsPointerDown(3));
}

}  // namespace
