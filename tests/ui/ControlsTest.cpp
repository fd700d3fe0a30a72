// Slider, toggle, input field, grid layout and the keyboard/back-key queries.
#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "core/FrameClock.h"
#include "core/MainLoop.h"
#include "core/TestResets.h"
#include "ui/EventSystem.h"
#include "ui/GridLayout.h"
#include "ui/Image.h"
#include "ui/InputField.h"
#include "ui/Slider.h"
#include "ui/Toggle.h"

namespace {

class Controls : public uitest::UiTest {
  protected:
    // A 1000-wide horizontal (or 1000-high vertical) slider with fill and handle.
    ui::Slider* MakeSlider(ui::Slider::Direction dir) {
        const bool vertical =
            dir == ui::Slider::Direction::BottomToTop || dir == ui::Slider::Direction::TopToBottom;
        scene::SceneObject* o = vertical ? Box("Slider", nullptr, 0, 0, 100, 1000)
                                         : Box("Slider", nullptr, 0, 0, 1000, 100);
        o->AddComponent<ui::Image>();
        auto* s = o->AddComponent<ui::Slider>();
        s->direction = dir;
        s->minValue = -1;
        s->maxValue = 1;
        scene::SceneObject* fill = scene::SceneObject::Create("Fill", o);
        fill->Rect().SetAnchors({0, 0}, {1, 1});
        fill->Rect().sizeDelta = {0, 0};
        scene::SceneObject* handle = scene::SceneObject::Create("Handle", o);
        handle->Rect().sizeDelta = {20, 20};
        s->fillRect = scene::Ref<scene::SceneObject>(fill);
        s->handleRect = scene::Ref<scene::SceneObject>(handle);
        return s;
    }
};

TEST_F(Controls, SliderNotifiesOnlyWhenAskedAndOnlyOnChange) {
    ui::Slider* s = MakeSlider(ui::Slider::Direction::LeftToRight);
    std::vector<float> events, listened;
    s->OnValueChanged.Subscribe([&](float v) { events.push_back(v); });
    s->onValueChanged.Add([&](const nlohmann::json& a) { listened.push_back(a[0].get<float>()); });
    s->SetValueWithoutNotify(0.5f);
    EXPECT_FLOAT_EQ(s->Value(), 0.5f);
    EXPECT_TRUE(events.empty());
    s->SetValue(0.5f);  // unchanged: no event
    EXPECT_TRUE(events.empty());
    s->SetValue(3);  // clamped
    EXPECT_EQ(events, (std::vector<float>{1}));
    EXPECT_EQ(listened, (std::vector<float>{1}));
    // The fill spans to the value, the handle sits on it.
    s->SetValueWithoutNotify(0);
    EXPECT_FLOAT_EQ(s->fillRect->Rect().anchorMax.x, 0.5f);
    EXPECT_FLOAT_EQ(s->handleRect->Rect().CanvasPivot().x, 500);
    s->wholeNumbers = true;
    s->SetValue(0.4f);
    EXPECT_FLOAT_EQ(s->Value(), 0);
}

TEST_F(Controls, SeekSliderFollowsPressAndDragAlongItsDirection) {
    struct Case {
        ui::Slider::Direction dir;
        float downX, downY, dragX, dragY;
        float atDown, atDrag;
    };
    using D = ui::Slider::Direction;
    const Case cases[] = {
        {D::LeftToRight, 250, 50, 750, 50, -0.5f, 0.5f},
        {D::RightToLeft, 250, 50, 2000, 50, 0.5f, -1},
        {D::BottomToTop, 50, 750, 50, 500, 0.5f, 0},
        {D::TopToBottom, 50, 750, 300, 900, -0.5f, -0.8f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.dir));
        scene::SceneManager::Instance().ResetForTests();
        ui::Slider* s = MakeSlider(c.dir);
        s->jumpToPress = true;
        int notified = 0;
        s->OnValueChanged.Subscribe([&](float) { ++notified; });
        Down(0, c.downX, c.downY);
        EXPECT_NEAR(s->Value(), c.atDown, 1e-4);
        Move(0, c.dragX, c.dragY);
        EXPECT_NEAR(s->Value(), c.atDrag, 1e-4);
        Up(0, c.dragX, c.dragY);
        EXPECT_EQ(notified, 2);
    }
    // Taking the handle off-centre does not make it jump; dragging keeps the grab offset.
    {
        scene::SceneManager::Instance().ResetForTests();
        ui::Slider* s = MakeSlider(D::LeftToRight);
        s->jumpToPress = true;
        s->SetValueWithoutNotify(0);  // handle centred at x 500
        Down(2, 505, 50);
        EXPECT_FLOAT_EQ(s->Value(), 0);
        Move(2, 605, 50);
        EXPECT_NEAR(s->Value(), 0.2f, 1e-4);
        Up(2, 605, 50);
    }
    // Not interactable: the press is not taken and nothing changes.
    ui::Slider* s = MakeSlider(D::LeftToRight);
    s->interactable = false;
    s->SetValueWithoutNotify(0);
    Down(1, 900, 50);
    EXPECT_FLOAT_EQ(s->Value(), 0);
    Up(1, 900, 50);
}

// A plain slider never jumps: a press anywhere keeps the value and a drag moves it by the
// distance dragged from the grab point, along the slider's direction.
TEST_F(Controls, SliderDragIsRelativeToTheGrabPoint) {
    struct Case {
        const char* name;
        ui::Slider::Direction dir;
        float start;         // value before the press
        float downX, downY;  // where the finger lands (track or handle)
        float dragX, dragY;  // where it goes
        float atDrag;        // value after the drag
    };
    using D = ui::Slider::Direction;
    const Case cases[] = {
        {"tap far from the handle", D::LeftToRight, 0, 900, 50, 900, 50, 0},
        {"drag from the track", D::LeftToRight, 0, 100, 50, 350, 50, 0.5f},
        {"drag off the handle centre", D::LeftToRight, 0.4f, 710, 50, 610, 50, 0.2f},
        {"reversed", D::RightToLeft, 0, 900, 50, 650, 50, 0.5f},
        {"vertical", D::BottomToTop, -0.5f, 50, 900, 50, 800, -0.7f},
        {"vertical reversed", D::TopToBottom, 0, 50, 100, 50, 600, -1},
        {"past the end stays at the end", D::LeftToRight, 0.8f, 500, 50, 1500, 50, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene::SceneManager::Instance().ResetForTests();
        ui::Slider* s = MakeSlider(c.dir);
        s->SetValueWithoutNotify(c.start);
        std::vector<float> seen;
        s->OnValueChanged.Subscribe([&](float v) { seen.push_back(v); });
        Down(0, c.downX, c.downY);
        EXPECT_FLOAT_EQ(s->Value(), c.start);
        EXPECT_TRUE(seen.empty());
        Move(0, c.dragX, c.dragY);
        EXPECT_NEAR(s->Value(), c.atDrag, 1e-4);
        Up(0, c.dragX, c.dragY);
    }
    // Coming back from past the end: the value follows the finger again from where the
    // end was reached, with no dead travel.
    scene::SceneManager::Instance().ResetForTests();
    ui::Slider* s = MakeSlider(D::LeftToRight);
    s->SetValueWithoutNotify(0.8f);
    Down(0, 500, 50);
    Move(0, 1500, 50);
    Move(0, 500, 50);
    EXPECT_NEAR(s->Value(), 0.8f, 1e-4);
    Up(0, 500, 50);
}

// A centre-zero slider with a detent holds 0 while the drag passes near it, and a double
// tap returns it to 0; two taps too far apart in time or place do not.
TEST_F(Controls, SliderDetentAndDoubleTapReset) {
    auto& clock = core::FrameClock::Instance();
    clock.SetVirtual(0.05);
    auto make = [&] {
        scene::SceneManager::Instance().ResetForTests();
        ui::Slider* s = MakeSlider(ui::Slider::Direction::LeftToRight);
        s->detentValue = 0;
        s->detentWidth = 0.08f;  // +-40 units of the 1000-unit track, +-0.08 in value
        s->resetOnDoubleTap = true;
        s->resetValue = 0;
        return s;
    };
    {
        ui::Slider* s = make();
        s->SetValueWithoutNotify(-0.5f);  // handle at x 250
        Down(0, 250, 50);
        struct Step {
            float x, value;
        };
        for (Step st : {Step{450, -0.1f}, Step{470, 0}, Step{500, 0}, Step{535, 0},
                        Step{545, 0.09f}, Step{750, 0.5f}, Step{520, 0}}) {
            SCOPED_TRACE(st.x);
            Move(0, st.x, 50);
            EXPECT_NEAR(s->Value(), st.value, 1e-4);
        }
        Up(0, 520, 50);
    }
    struct Tap2 {
        const char* name;
        double gapSeconds;
        float secondX;
        bool resets;
    };
    for (const Tap2& c : {Tap2{"double tap", 0.2, 310, true}, Tap2{"too slow", 0.5, 300, false},
                          Tap2{"too far apart", 0.2, 400, false}}) {
        SCOPED_TRACE(c.name);
        ui::Slider* s = make();
        s->SetValueWithoutNotify(0.6f);
        for (int f = 0; f < 3; ++f)
            clock.BeginFrame();
        Tap(300, 50);
        EXPECT_FLOAT_EQ(s->Value(), 0.6f);
        for (double t = 0; t < c.gapSeconds - 1e-9; t += 0.05)
            clock.BeginFrame();
        Tap(c.secondX, 50);
        EXPECT_FLOAT_EQ(s->Value(), c.resets ? 0 : 0.6f);
    }
    // Without resetOnDoubleTap a double tap changes nothing.
    ui::Slider* s = make();
    s->resetOnDoubleTap = false;
    s->SetValueWithoutNotify(0.6f);
    Tap(300, 50);
    Tap(300, 50);
    EXPECT_FLOAT_EQ(s->Value(), 0.6f);
    clock.SetVirtual(1.0 / 60.0);
}

TEST_F(Controls, ToggleFlipsOnClickAndShowsItsGraphic) {
    scene::SceneObject* o = Box("Toggle", nullptr, 0, 0, 100, 100);
    o->AddComponent<ui::Image>();
    auto* t = o->AddComponent<ui::Toggle>();
    scene::SceneObject* check = scene::SceneObject::Create("Check", o);
    t->graphic = scene::Ref<scene::SceneObject>(check);
    t->SetIsOnWithoutNotify(false);
    std::vector<bool> seen;
    t->OnValueChanged.Subscribe([&](bool on) { seen.push_back(on); });
    EXPECT_FALSE(check->ActiveSelf());
    Tap(50, 50);
    EXPECT_TRUE(t->IsOn());
    EXPECT_TRUE(check->ActiveSelf());
    Tap(50, 50);
    t->SetIsOnWithoutNotify(true);
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
}

TEST_F(Controls, InputFieldSelectsOnFocusAndEdits) {
    scene::SceneObject* o = Box("Name", nullptr, 0, 0, 600, 100);
    o->AddComponent<ui::Image>();
    auto* f = o->AddComponent<ui::InputField>();
    f->SetTextWithoutNotify("Beat 1");
    int selects = 0;
    std::vector<std::string> changes, submits;
    f->OnSelect.Subscribe([&] { ++selects; });
    f->onSelect.Add([&](const nlohmann::json&) { ++selects; });
    f->OnValueChanged.Subscribe([&](const std::string& s) { changes.push_back(s); });
    f->OnSubmit.Subscribe([&](const std::string& s) { submits.push_back(s); });

    ui::Input::Text("ignored");  // not focused yet
    EXPECT_EQ(f->GetText(), "Beat 1");

    Tap(100, 50);
    EXPECT_TRUE(f->IsFocused());
    EXPECT_EQ(selects, 2);  // the event and the authored list
    EXPECT_EQ(f->SelectedText(), "Beat 1");
    ui::Input::Text("Loop");  // replaces the selection
    EXPECT_EQ(f->GetText(), "Loop");
    ui::Input::Key("Backspace", true);
    ui::Input::Key("Backspace", false);
    EXPECT_EQ(f->GetText(), "Loo");
    ui::Input::Key("Left", true);
    ui::Input::Key("Left", false);
    ui::Input::Text("\xC3\xA9");  // é in the middle
    EXPECT_EQ(f->GetText(), "Lo\xC3\xA9o");
    ui::Input::Key("Left", true);
    ui::Input::Key("Backspace", true);  // caret before é: removes the o in front of it
    EXPECT_EQ(f->GetText(), "L\xC3\xA9o");
    EXPECT_EQ(changes, (std::vector<std::string>{"Loop", "Loo", "Lo\xC3\xA9o", "L\xC3\xA9o"}));

    // Pressing the field again selects again; pressing elsewhere ends editing.
    Tap(100, 50);
    EXPECT_EQ(selects, 4);
    Tap(900, 900);
    EXPECT_FALSE(f->IsFocused());
    ui::Input::Text("x");
    EXPECT_EQ(f->GetText(), "L\xC3\xA9o");

    f->Select();
    ui::Input::Key("Return", true);
    EXPECT_EQ(submits, (std::vector<std::string>{"L\xC3\xA9o"}));
    EXPECT_FALSE(f->IsFocused());

    // Drawn: the text in its colour, the caret after it while focused, the placeholder
    // in its own colour when empty.
    {
        f->Select();
        ui::Input::Key("End", true);
        uitest::RecordingCanvas canvas(1080, 1920);
        f->Draw(canvas, gfx::RectF{0, 1820, 600, 100});
        auto texts = canvas.Of("text");
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].text, "L\xC3\xA9o");
        EXPECT_EQ(texts[0].color, f->TextColor());
        auto rects = canvas.Of("rect");
        ASSERT_EQ(rects.size(), 1u);  // the caret, right after the three characters
        EXPECT_FLOAT_EQ(rects[0].rect.x, 16 + 3 * 20);
        f->Deselect();
        f->SetTextWithoutNotify("");
        f->SetPlaceholder("Name");
        uitest::RecordingCanvas empty(1080, 1920);
        f->Draw(empty, gfx::RectF{0, 1820, 600, 100});
        ASSERT_EQ(empty.Of("text").size(), 1u);
        EXPECT_EQ(empty.Of("text")[0].text, "Name");
        EXPECT_EQ(empty.Of("text")[0].color, f->PlaceholderColor());
        EXPECT_TRUE(empty.Of("rect").empty());
    }

    f->SetCharacterLimit(4);
    f->Select();
    ui::Input::Text("abcdef");
    EXPECT_EQ(f->GetText(), "abcd");
}

TEST_F(Controls, GridLayoutPlacesActiveChildrenOnly) {
    scene::SceneObject* grid = Box("Grid", nullptr, 0, 0, 1000, 1000);
    auto* g = grid->AddComponent<ui::GridLayout>();
    g->cellSize = {100, 50};
    g->spacing = {10, 20};
    g->padLeft = 5;
    g->padTop = 7;
    g->constraint = ui::GridLayout::Constraint::FixedColumnCount;
    g->constraintCount = 3;
    std::vector<scene::SceneObject*> cells;
    for (int i = 0; i < 6; ++i)
        cells.push_back(scene::SceneObject::Create("C" + std::to_string(i), grid));
    cells[1]->SetActive(false);
    struct Case {
        ui::GridLayout::Axis axis;
        int cell;
        float x, top;
    };
    using A = ui::GridLayout::Axis;
    const Case cases[] = {
        {A::Horizontal, 0, 5, 7},  {A::Horizontal, 2, 115, 7}, {A::Horizontal, 3, 225, 7},
        {A::Horizontal, 4, 5, 77}, {A::Vertical, 2, 5, 77},    {A::Vertical, 3, 115, 7},
        {A::Vertical, 5, 225, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.axis) << " cell " << c.cell);
        g->startAxis = c.axis;
        g->LayoutNow();
        const scene::Rect r = cells[c.cell]->Rect().CanvasRectBounds();
        EXPECT_FLOAT_EQ(r.x, c.x);
        EXPECT_FLOAT_EQ(r.y + r.height, 1000 - c.top);
        EXPECT_FLOAT_EQ(r.width, 100);
        EXPECT_FLOAT_EQ(r.height, 50);
    }
    int cols = 0, rows = 0;
    g->constraint = ui::GridLayout::Constraint::Flexible;
    g->GridShape(5, &cols, &rows);
    EXPECT_EQ(cols, 5);  // (1000 - 5 + 10) / 110 fits 9; capped by the child count
    EXPECT_EQ(rows, 1);
}

TEST_F(Controls, BackKeyAndKeysAreSeenDuringTheNextFrameOnly) {
    std::vector<std::pair<std::string, bool>> changes;
    // The event outlives the test: the handler, which writes to this frame, must go with it.
    struct Subscription {
        core::Event<const std::string&, bool>::Token token;
        ~Subscription() { ui::Input::KeyChanged().Unsubscribe(token); }
    } subscription{ui::Input::KeyChanged().Subscribe(
        [&](const std::string& k, bool down) { changes.emplace_back(k, down); })};
    EXPECT_FALSE(ui::Input::BackPressedThisFrame());
    ui::Input::Key("Escape", true);
    ui::Input::Key("Escape", true);  // auto-repeat is no new press
    ui::Input::Key("Q", true);
    EXPECT_FALSE(ui::Input::BackPressedThisFrame());
    core::MainLoop::RunFrame();
    EXPECT_TRUE(ui::Input::BackPressedThisFrame());
    EXPECT_TRUE(ui::Input::KeyPressedThisFrame("q"));
    EXPECT_TRUE(ui::Input::IsKeyDown("Q"));
    ui::Input::Key("Q", false);
    core::MainLoop::RunFrame();
    EXPECT_FALSE(ui::Input::BackPressedThisFrame());
    EXPECT_FALSE(ui::Input::KeyPressedThisFrame("Q"));
    EXPECT_TRUE(ui::Input::KeyReleasedThisFrame("Q"));
    EXPECT_FALSE(ui::Input::IsKeyDown("Q"));
    ui::Input::BackKey();
    core::MainLoop::RunFrame();
    EXPECT_TRUE(ui::Input::BackPressedThisFrame());
    EXPECT_EQ(changes.size(), 3u);
}

// What the test binaries run before every test: a subscriber left by one test is never
// called by the next.
TEST_F(Controls, TheTestResetForgetsKeySubscribers) {
    int calls = 0;
    ui::Input::KeyChanged().Subscribe([&](const std::string&, bool) { ++calls; });
    core::TestResets::RunAll();
    ui::Input::Key("A", true);
    EXPECT_EQ(calls, 0);
}

}  // namespace
