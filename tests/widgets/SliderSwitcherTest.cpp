// The centre-zero slider fill: size per value unit computed once, bars up for positive
// values, turned by 180 degrees for negative ones, empty at zero.
#include <gtest/gtest.h>

#include "../ui/UiTestSupport.h"
#include "ui/Image.h"
#include "ui/Slider.h"
#include "widgets/SliderSwitcher.h"

namespace {

class SliderSwitcherTest : public uitest::UiTest {
  protected:
    // A 200-unit slider, range -1..1, centred at canvas (500, 1000); the fill lives in a
    // "Fill Area" whose origin (its pivot) is the slider's zero point.
    void Build(bool vertical) {
        slider = vertical ? Box("Filter", nullptr, 450, 900, 100, 200)
                          : Box("Filter", nullptr, 400, 950, 200, 100);
        auto* s = slider->AddComponent<ui::Slider>();
        s->direction =
            vertical ? ui::Slider::Direction::BottomToTop : ui::Slider::Direction::LeftToRight;
        s->minValue = -1;
        s->maxValue = 1;
        scene::SceneObject* area = scene::SceneObject::Create("Fill Area", slider);
        area->Rect().Stretch();
        fill = scene::SceneObject::Create("Fill", area);
        fill->Rect().anchorMin = {0.5f, 0.5f};
        fill->Rect().anchorMax = {0.5f, 0.5f};
        fill->Rect().sizeDelta = vertical ? scene::Vector2{40, 10} : scene::Vector2{10, 40};
        fill->Rect().anchoredPosition = {0, 0};
        fill->AddComponent<ui::Image>();
        s->fillRect = scene::Ref<scene::SceneObject>(fill);
        switcher = slider->AddComponent<widgets::SliderSwitcher>();
        switcher->isVertical = vertical;
        this->s = s;
    }

    scene::SceneObject* slider = nullptr;
    scene::SceneObject* fill = nullptr;
    ui::Slider* s = nullptr;
    widgets::SliderSwitcher* switcher = nullptr;
};

TEST_F(SliderSwitcherTest, VerticalBarsGrowFromTheZeroPoint) {
    Build(true);
    EXPECT_FLOAT_EQ(switcher->SliderSize(), 0);
    struct Case {
        float value;
        float size;
        float rotation;
        float bottom, top;  // canvas extent of the bar
    };
    const Case cases[] = {
        {0.5f, 50, 0, 1000, 1050}, {-0.25f, 25, 180, 975, 1000}, {0, 0, 180, 1000, 1000},
        {1, 100, 0, 1000, 1100},   {-1, 100, 180, 900, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        s->SetValueWithoutNotify(c.value);
        Frames(2);  // from the second frame on the pivot sits at the zero point
        EXPECT_FLOAT_EQ(switcher->SliderSize(), 100);
        EXPECT_NEAR(fill->Rect().Size().y, c.size, 1e-3);
        EXPECT_FLOAT_EQ(fill->Rect().rotation, c.rotation);
        const scene::Rect b = fill->Rect().CanvasRectBounds();
        EXPECT_NEAR(b.y, c.bottom, 1e-3);
        EXPECT_NEAR(b.y + b.height, c.top, 1e-3);
        EXPECT_NEAR(b.x + b.width * 0.5f, 500, 1e-3);  // the other axis is untouched
        EXPECT_FLOAT_EQ(fill->Rect().pivot.y, 0);
    }
}

TEST_F(SliderSwitcherTest, HorizontalBarsAndTheSizeIsComputedOnce) {
    Build(false);
    s->SetValueWithoutNotify(0.5f);
    Frames(2);
    EXPECT_FLOAT_EQ(switcher->SliderSize(), 100);
    const scene::Rect b = fill->Rect().CanvasRectBounds();
    EXPECT_NEAR(b.x, 500, 1e-3);
    EXPECT_NEAR(b.width, 50, 1e-3);
    s->SetValueWithoutNotify(-0.5f);
    Frames(1);
    const scene::Rect n = fill->Rect().CanvasRectBounds();
    EXPECT_NEAR(n.x, 450, 1e-3);
    EXPECT_NEAR(n.width, 50, 1e-3);
    // Resizing the slider later keeps the first scale.
    slider->Rect().sizeDelta = {400, 100};
    Frames(1);
    EXPECT_FLOAT_EQ(switcher->SliderSize(), 100);
}

}  // namespace
