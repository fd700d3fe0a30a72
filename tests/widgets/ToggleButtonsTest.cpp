// The two toggle buttons: state flips on pointer down before the listeners run, the
// looks follow, SetActive and Deactivate run listeners as documented.
#include <gtest/gtest.h>

#include "../ui/UiTestSupport.h"
#include "gfx/Image.h"
#include "ui/Image.h"
#include "ui/Text.h"
#include "widgets/MyColoredToggleButton.h"
#include "widgets/MyImageToggleButton.h"

namespace {

class ToggleButtons : public uitest::UiTest {
  protected:
    // Four bytes of 255 make one opaque white RGBA pixel. The "on" and "off" pictures therefore
    // have identical pixels, and the tests can only tell them apart as separate image objects.
    static scene::AssetRef Sprite(const std::string& key) {
        std::vector<uint8_t> px(4, 255);
        return scene::AssetRef::FromValue<gfx::Image>(gfx::Image::FromRgba(1, 1, px), key);
    }
};

TEST_F(ToggleButtons, ImageToggleStartsOffAndFlipsOnPointerDown) {
    scene::SceneObject* o = Box("Adv", nullptr, 0, 0, 200, 100);
    auto* image = o->AddComponent<ui::Image>();
    auto* b = o->AddComponent<widgets::MyImageToggleButton>();
    b->activeSprite = Sprite("on");
    b->inactiveSprite = Sprite("off");
    std::vector<std::string> calls;
    // The listeners note IsActive() at the moment they run. "activate:on" therefore proves the
    // state had flipped before the call; the reverse order would record "activate:off".
    b->onActivate.Add([&](const nlohmann::json&) {
        calls.push_back(std::string("activate:") + (b->IsActive() ? "on" : "off"));
    });
    b->onDeactivate.Add([&](const nlohmann::json&) {
        calls.push_back(std::string("deactivate:") + (b->IsActive() ? "on" : "off"));
    });
    Frames(1);  // Start shows the picture of the state
    EXPECT_FALSE(b->IsActive());
    EXPECT_EQ(image->Sprite(), b->inactiveSprite.Get<gfx::Image>());

    Down(0, 50, 50);  // reacts on the press, not on the release
    EXPECT_TRUE(b->IsActive());
    EXPECT_EQ(image->Sprite(), b->activeSprite.Get<gfx::Image>());
    // The release must leave the state alone. If it flipped the button too, the Tap that follows
    // would start from off and end on, and the call list would be longer.
    Up(0, 50, 50);
    Tap(50, 50);
    EXPECT_FALSE(b->IsActive());
    EXPECT_EQ(image->Sprite(), b->inactiveSprite.Get<gfx::Image>());
    EXPECT_EQ(calls, (std::vector<std::string>{"activate:on", "deactivate:off"}));

    struct Case {
        bool from, to, invoke;
        const char* call;  // expected listener, or ""
    };
    // With invoke set, the listener follows the requested state and not a change of state: on to
    // on still yields "activate:on", and off to off yields "deactivate:off".
    const Case cases[] = {
        {false, true, false, ""},
        {true, true, true, "activate:on"},
        {true, false, true, "deactivate:off"},
        {false, false, true, "deactivate:off"},
        {true, false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << "->" << c.to << " invoke " << c.invoke);
        // Puts the button in its starting state without listeners; clearing the list then leaves
        // just what the second SetActive causes.
        b->SetActive(c.from, false);
        calls.clear();
        b->SetActive(c.to, c.invoke);
        EXPECT_EQ(b->IsActive(), c.to);
        EXPECT_EQ(image->Sprite(), (c.to ? b->activeSprite : b->inactiveSprite).Get<gfx::Image>());
        EXPECT_EQ(calls, std::string(c.call).empty() ? std::vector<std::string>{}
                                                     : std::vector<std::string>{c.call});
    }
}

TEST_F(ToggleButtons, ColoredToggleColoursItsTextAndDeactivateAlwaysRuns) {
    scene::SceneObject* o = Box("Tab", nullptr, 0, 0, 200, 100);
    o->AddComponent<ui::Image>();
    auto* b = o->AddComponent<widgets::MyColoredToggleButton>();
    scene::SceneObject* label = scene::SceneObject::Create("Label", o);
    label->Rect().Stretch();
    auto* text = label->AddComponent<ui::Text>();
    const gfx::Color on{1, 0.5f, 0, 1}, off{0.2f, 0.2f, 0.2f, 1};
    b->activeColor = on;
    b->inactiveColor = off;
    int activates = 0, deactivates = 0;
    bool stateSeen = false;
    b->onActivate.Add([&](const nlohmann::json&) {
        ++activates;
        stateSeen = b->isActive;
    });
    b->onDeactivate.Add([&](const nlohmann::json&) { ++deactivates; });
    Frames(1);
    // The test never assigns bg. After the first frame it holds the label's Text, not the Image on
    // the button's own object, so the colours land on the text.
    EXPECT_EQ(b->bg.Get(), text);
    EXPECT_EQ(text->GetColor(), off);

    Tap(50, 50);  // the label is hit and the press bubbles to the button
    EXPECT_TRUE(b->isActive);
    EXPECT_TRUE(stateSeen);
    EXPECT_EQ(text->GetColor(), on);
    Tap(50, 50);
    EXPECT_FALSE(b->isActive);
    EXPECT_EQ(text->GetColor(), off);
    EXPECT_EQ(activates, 1);
    EXPECT_EQ(deactivates, 1);

    b->Deactivate();  // already off: runs onDeactivate once more
    EXPECT_EQ(deactivates, 2);
    EXPECT_FALSE(b->isActive);
    // Writing the field directly runs no listener, so the count goes from 2 to 3 through
    // Deactivate alone: one call, one run, whether the button was on or off.
    b->isActive = true;
    b->Deactivate();
    EXPECT_EQ(deactivates, 3);
    EXPECT_EQ(text->GetColor(), off);
}

}  // namespace
