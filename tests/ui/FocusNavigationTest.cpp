// Keyboard focus: the Tab order, controls a tap could not reach, activation, slider steps,
// moving through lists and grids and along a scrolled page, the mouse wheel, what clears the
// ring, typing in a focused field, the keys that still reach the screens, and the ring as
// drawn.
#include <gtest/gtest.h>

#include <map>

#include "UiTestSupport.h"
#include "ui/Button.h"
#include "ui/EventSystem.h"
#include "ui/FocusNavigator.h"
#include "ui/Image.h"
#include "ui/InputField.h"
#include "ui/ScrollView.h"
#include "ui/Slider.h"
#include "ui/Toggle.h"
#include "ui/UiRenderer.h"

namespace {

using ui::FocusNavigator;
using ui::Input;

class FocusTest : public uitest::UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        Input::KeyChanged().Subscribe([this](const std::string& name, bool down) {
            screenKeys.push_back(name + (down ? " down" : " up"));
        });
    }

    ui::Button* MakeButton(const std::string& name, scene::SceneObject* parent, float x, float y,
                           float w = 100, float h = 100) {
        scene::SceneObject* o = Box(name, parent, x, y, w, h);
        o->AddComponent<ui::Image>();
        auto* b = o->AddComponent<ui::Button>();
        b->OnClick.Subscribe([this, name] { clicks.push_back(name); });
        return b;
    }
    ui::Slider* MakeSlider(const std::string& name, float x, float y, ui::Slider::Direction dir) {
        const bool vertical =
            dir == ui::Slider::Direction::BottomToTop || dir == ui::Slider::Direction::TopToBottom;
        scene::SceneObject* o =
            vertical ? Box(name, nullptr, x, y, 60, 400) : Box(name, nullptr, x, y, 400, 60);
        o->AddComponent<ui::Image>();
        auto* s = o->AddComponent<ui::Slider>();
        s->direction = dir;
        s->minValue = -1;
        s->maxValue = 1;
        return s;
    }
    static void Press(const std::string& key) {
        Input::Key(key, true);
        Input::Key(key, false);
    }
    static void ShiftTab() {
        Input::Key("Left Shift", true);
        Press("Tab");
        Input::Key("Left Shift", false);
    }
    static std::string FocusedName() {
        scene::Component* c = FocusNavigator::Instance().Focused();
        return c ? c->Object()->Name() : "";
    }
    // Names of what Tab visits, n presses from where the focus is.
    static std::vector<std::string> TabThrough(int n) {
        std::vector<std::string> seen;
        for (int i = 0; i < n; ++i) {
            Press("Tab");
            seen.push_back(FocusedName());
        }
        return seen;
    }

    std::vector<std::string> clicks;
    std::vector<std::string> screenKeys;  // what a screen's key routing receives
};

TEST_F(FocusTest, TabGoesInReadingOrderShiftTabBackAndBothWrap) {
    // A top bar of buttons of different heights centred on one line, a row below with a
    // tall vertical slider on the left of a toggle and a field, and a bottom button.
    MakeButton("Kits", nullptr, 600, 1760, 120, 80);
    MakeButton("Settings", nullptr, 900, 1740, 120, 120);
    MakeButton("Records", nullptr, 750, 1750, 120, 100);
    MakeButton("Title", nullptr, 40, 1770, 300, 60);
    MakeSlider("Volume", 40, 1000, ui::Slider::Direction::BottomToTop);
    scene::SceneObject* sw = Box("Fx", nullptr, 300, 1300, 120, 80);
    sw->AddComponent<ui::Image>();
    sw->AddComponent<ui::Toggle>();
    scene::SceneObject* field = Box("Name", nullptr, 500, 1250, 400, 80);
    field->AddComponent<ui::InputField>();
    MakeButton("Master", nullptr, 40, 200, 1000, 80);
    // Not stops: a disabled button, an inactive one, a slider that only shows a level.
    MakeButton("Off", nullptr, 40, 600)->SetInteractable(false);
    MakeButton("Hidden", nullptr, 200, 600)->Object()->SetActive(false);
    MakeSlider("Meter", 400, 600, ui::Slider::Direction::LeftToRight)->interactable = false;

    const std::vector<std::string> order = {"Title",  "Kits", "Records", "Settings",
                                            "Volume", "Fx",   "Name",    "Master"};
    std::vector<std::string> listed;
    for (scene::Component* c : FocusNavigator::Instance().Focusables())
        listed.push_back(c->Object()->Name());
    EXPECT_EQ(listed, order);
    std::vector<std::string> forward = TabThrough(9);
    EXPECT_EQ(std::vector<std::string>(forward.begin(), forward.end() - 1), order);
    EXPECT_EQ(forward.back(), "Title");  // wrapped
    ShiftTab();
    EXPECT_EQ(FocusedName(), "Master");  // wrapped back
    ShiftTab();
    EXPECT_EQ(FocusedName(), "Name");
    Tap(540, 700);  // on nothing: the ring and the field's typing focus go
    ShiftTab();
    EXPECT_EQ(FocusedName(), "Master");  // from nothing, Shift+Tab starts at the end
    // Tab and Shift never reached the screens.
    EXPECT_EQ(screenKeys,
              (std::vector<std::string>{"Left Shift down", "Left Shift up", "Left Shift down",
                                        "Left Shift up", "Left Shift down", "Left Shift up"}));
}

TEST_F(FocusTest, APanelOverTheScreenTakesTheFocusInsideItself) {
    ui::Button* backA = MakeButton("Back A", nullptr, 100, 1500);
    ui::Button* backB = MakeButton("Back B", nullptr, 600, 1500);
    Press("Tab");
    EXPECT_EQ(FocusedName(), "Back A");
    // A panel opens over everything: a full-canvas overlay with two buttons of its own.
    scene::SceneObject* panel = Box("Panel", nullptr, 0, 0, 1080, 1920);
    panel->AddComponent<ui::Image>();
    MakeButton("OK", panel, 300, 900);
    MakeButton("Cancel", panel, 600, 900);
    // The ring on the covered control is gone; Return is no longer the focus's.
    EXPECT_EQ(FocusedName(), "");
    Press("Return");
    EXPECT_TRUE(clicks.empty());
    EXPECT_EQ(screenKeys, (std::vector<std::string>{"Return down", "Return up"}));
    EXPECT_EQ(TabThrough(3), (std::vector<std::string>{"OK", "Cancel", "OK"}));
    // Controls outside a scroll view's viewport are behind its clip: not reachable either.
    panel->SetActive(false);
    scene::SceneObject* view = Box("View", nullptr, 0, 0, 1080, 400);
    view->AddComponent<ui::ScrollView>();
    MakeButton("Inside", view, 100, 100);
    MakeButton("Clipped", view, 100, 700);
    FocusNavigator::Instance().Clear();
    EXPECT_EQ(TabThrough(4), (std::vector<std::string>{"Back A", "Back B", "Inside", "Back A"}));
    // With nothing to focus, Tab goes on to the screens like any key.
    view->SetActive(false);
    backA->Object()->SetActive(false);
    backB->Object()->SetActive(false);
    screenKeys.clear();
    Press("Tab");
    EXPECT_EQ(screenKeys, (std::vector<std::string>{"Tab down", "Tab up"}));
}

TEST_F(FocusTest, TabReachesEveryControlOfAScrolledPageAndScrollsItIntoView) {
    // A page 600 high over content 1800 high (a scroll view without an adapter), six rows
    // of a button 200 high 300 apart, and a button above the page.
    MakeButton("Above", nullptr, 100, 1500);
    scene::SceneObject* view = Box("Page", nullptr, 0, 400, 1080, 600);
    view->AddComponent<ui::Image>();
    auto* page = view->AddComponent<ui::ScrollView>();
    scene::SceneObject* content = page->content.Get();
    ASSERT_NE(content, nullptr);
    content->Rect().sizeDelta.y = 1800;
    for (int i = 0; i < 6; ++i)
        MakeButton("Row " + std::to_string(i), content, 100, 1000 - 50 - 300.0f * i - 200, 400,
                   200);
    ASSERT_FLOAT_EQ(page->MaxScroll(), 1200);
    const scene::Rect viewport = view->Rect().CanvasRectBounds();
    auto inView = [&] {
        const scene::Rect r =
            FocusNavigator::Instance().Focused()->Object()->Rect().CanvasRectBounds();
        return r.y >= viewport.y - 0.01f && r.y + r.height <= viewport.y + viewport.height + 0.01f;
    };
    std::vector<std::string> seen;
    std::vector<float> scrolls;
    for (int i = 0; i < 7; ++i) {
        Press("Tab");
        seen.push_back(FocusedName());
        scrolls.push_back(page->ScrollPosition());
        if (i > 0) {  // the rows of the page
            EXPECT_TRUE(inView()) << FocusedName();
        }
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"Above", "Row 0", "Row 1", "Row 2", "Row 3", "Row 4",
                                              "Row 5"}));
    // As little as needed: each row below the fold brings its bottom edge to the page's.
    EXPECT_EQ(scrolls, (std::vector<float>{0, 0, 0, 250, 550, 850, 1150}));
    ShiftTab();
    ShiftTab();
    ShiftTab();
    EXPECT_EQ(FocusedName(), "Row 2");
    EXPECT_FLOAT_EQ(page->ScrollPosition(), 650);  // its top edge at the page's
    EXPECT_TRUE(inView());
    Press("Return");
    EXPECT_EQ(clicks, std::vector<std::string>{"Row 2"});

    // A panel over the page keeps the ring off every row, in view or not.
    scene::SceneObject* panel = Box("Panel", nullptr, 0, 0, 1080, 1920);
    panel->AddComponent<ui::Image>();
    MakeButton("OK", panel, 300, 1700);
    FocusNavigator::Instance().Clear();
    EXPECT_EQ(TabThrough(2), (std::vector<std::string>{"OK", "OK"}));
}

TEST_F(FocusTest, AMouseWheelScrollsThePageUnderThePointer) {
    MakeButton("Outside", nullptr, 100, 1500);
    scene::SceneObject* view = Box("Page", nullptr, 0, 400, 1080, 600);
    view->AddComponent<ui::Image>();
    auto* page = view->AddComponent<ui::ScrollView>();
    page->content.Get()->Rect().sizeDelta.y = 1000;
    MakeButton("Row", page->content.Get(), 100, 700, 400, 200);
    const float step = ui::ScrollView::kWheelStep;
    struct Case {
        float x, y;  // canvas point of the pointer
        float notches;
        float expected;
    };
    const Case cases[] = {
        {540, 700, -1, step},              // towards the user: further down the page
        {150, 750, -2, 3 * step},          // over a button on the page: still the page
        {540, 700, -10, 400},              // stops at the end
        {150, 1550, 5, 400},               // over a button outside the page: nothing moves
        {540, 1800, 5, 400},               // over nothing at all
        {540, 700, 0.5f, 400 - step / 2},  // a touchpad's fraction of a notch
        {540, 700, 10, 0},                 // back to the start, and no further
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.notches);
        ui::Input::Wheel(c.x, 1920 - c.y, c.notches);
        EXPECT_FLOAT_EQ(page->ScrollPosition(), c.expected);
    }
    EXPECT_TRUE(clicks.empty()) << "a wheel is no press";
}

TEST_F(FocusTest, ReturnAndSpaceClickTheFocusedControlOnly) {
    ui::Button* play = MakeButton("Play", nullptr, 100, 1500);
    scene::SceneObject* sw = Box("Fx", nullptr, 400, 1500, 120, 80);
    sw->AddComponent<ui::Image>();
    auto* toggle = sw->AddComponent<ui::Toggle>();
    std::vector<bool> toggled;
    toggle->OnValueChanged.Subscribe([&](bool on) { toggled.push_back(on); });

    // Without focus Return is a pad's key: it goes to the screen and clicks nothing.
    Press("Return");
    EXPECT_TRUE(clicks.empty());
    EXPECT_EQ(screenKeys, (std::vector<std::string>{"Return down", "Return up"}));
    screenKeys.clear();

    Press("Tab");
    Press("Return");
    Press("Space");
    Press("Keypad Enter");
    EXPECT_EQ(clicks, (std::vector<std::string>{"Play", "Play", "Play"}));
    Press("A");  // other keys still reach the screen
    Press("Tab");
    Press("Space");
    Press("Return");
    EXPECT_EQ(toggled, (std::vector<bool>{true, false}));
    EXPECT_EQ(screenKeys, (std::vector<std::string>{"A down", "A up"}));

    // A key held for a pad before a control took the focus stays the pad's: its repeats
    // click nothing and its release reaches the screen.
    FocusNavigator::Instance().Clear();
    screenKeys.clear();
    Input::Key("Return", true);
    Press("Tab");
    Input::Key("Return", true);  // auto-repeat
    Input::Key("Return", false);
    EXPECT_EQ(clicks.size(), 3u);
    EXPECT_EQ(screenKeys, (std::vector<std::string>{"Return down", "Return up"}));
    // A control that becomes disabled loses the ring.
    EXPECT_EQ(FocusedName(), "Play");
    play->SetInteractable(false);
    EXPECT_EQ(FocusedName(), "");
}

TEST_F(FocusTest, ArrowsStepAFocusedSliderByATwentiethTheWayTheyPoint) {
    using D = ui::Slider::Direction;
    struct Case {
        D dir;
        const char* key;
        float change;
    };
    const Case cases[] = {
        {D::LeftToRight, "Right", 0.1f},  {D::LeftToRight, "Left", -0.1f},
        {D::LeftToRight, "Up", 0.1f},     {D::LeftToRight, "Down", -0.1f},
        {D::RightToLeft, "Right", -0.1f}, {D::RightToLeft, "Left", 0.1f},
        {D::RightToLeft, "Up", 0.1f},     {D::BottomToTop, "Up", 0.1f},
        {D::BottomToTop, "Down", -0.1f},  {D::BottomToTop, "Right", 0.1f},
        {D::TopToBottom, "Up", -0.1f},    {D::TopToBottom, "Down", 0.1f},
        {D::TopToBottom, "Left", -0.1f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.dir) << " " << c.key);
        scene::SceneManager::Instance().ResetForTests();
        ui::Slider* s = MakeSlider("S", 100, 100, c.dir);
        std::vector<float> notified;
        s->OnValueChanged.Subscribe([&](float v) { notified.push_back(v); });
        Press("Tab");
        Press(c.key);
        EXPECT_NEAR(s->Value(), c.change, 1e-6);
        EXPECT_EQ(notified.size(), 1u);  // as a drag would
    }
    EXPECT_TRUE(screenKeys.empty());
    // Held at the ends; whole-number sliders step at least one.
    scene::SceneManager::Instance().ResetForTests();
    ui::Slider* s = MakeSlider("S", 100, 100, D::LeftToRight);
    Press("Tab");
    for (int i = 0; i < 25; ++i)
        Press("Right");
    EXPECT_FLOAT_EQ(s->Value(), 1);
    s->wholeNumbers = true;
    s->minValue = 0;
    s->maxValue = 10;
    s->SetValue(5);
    Press("Left");
    EXPECT_FLOAT_EQ(s->Value(), 4);
}

// A virtualised grid of cells, each cell a button bound to an item.
class Cells : public ui::ScrollViewAdapter {
  public:
    int count = 30;
    std::map<scene::SceneObject*, int> boundTo;
    int GetItemCount() override { return count; }
    scene::SceneObject* CreateRowView(scene::SceneObject& content, int) override {
        scene::SceneObject* row = scene::SceneObject::Create("Cell", &content);
        row->Rect().sizeDelta = {300, 100};
        row->AddComponent<ui::Image>();
        row->AddComponent<ui::Button>();
        return row;
    }
    void BindRowView(scene::SceneObject& row, int index) override { boundTo[&row] = index; }
};

// A list whose rows hold a play and a delete button.
class Rows : public Cells {
  public:
    scene::SceneObject* CreateRowView(scene::SceneObject& content, int) override {
        scene::SceneObject* row = scene::SceneObject::Create("Row", &content);
        row->Rect().sizeDelta = {1000, 100};
        row->AddComponent<ui::Image>()->SetRaycastTarget(false);
        for (const char* name : {"Play", "Delete"}) {
            scene::SceneObject* b = scene::SceneObject::Create(name, row);
            b->Rect().SetAnchors({name[0] == 'P' ? 0.0f : 0.8f, 0},
                                 {name[0] == 'P' ? 0.2f : 1.0f, 1});
            b->Rect().sizeDelta = {0, 0};
            b->AddComponent<ui::Image>();
            b->AddComponent<ui::Button>();
        }
        return row;
    }
};

TEST_F(FocusTest, ArrowsMoveThroughAGridScrollingTheFocusedCellIntoView) {
    Cells cells;
    // Viewport 1000 x 430 at (0, 100): lines of 100 with 10 spacing, four lines in view.
    scene::SceneObject* o = Box("Grid", nullptr, 0, 100, 1000, 430);
    o->AddComponent<ui::Image>();
    auto* grid = o->AddComponent<ui::ScrollView>();
    grid->spacing = {0, 10};
    grid->columns = 3;
    grid->itemSize = {300, 100};
    grid->SetAdapter(&cells);
    auto focusedItem = [&] {
        scene::Component* c = FocusNavigator::Instance().Focused();
        return c ? cells.boundTo[c->Object()] : -1;
    };
    Press("Tab");
    EXPECT_EQ(focusedItem(), 0);
    struct Step {
        const char* key;
        int item;
    };
    const Step steps[] = {
        {"Left", 0},  {"Up", 0},    {"Right", 1}, {"Right", 2}, {"Right", 2},  // the line's end
        {"Down", 5},  {"Down", 8},  {"Down", 11}, {"Down", 14}, {"Down", 17}, {"Left", 16},
        {"Down", 19}, {"Down", 22}, {"Down", 25}, {"Down", 28}, {"Down", 28},  // the last line
        {"Up", 25},   {"Up", 22},   {"Up", 19},   {"Up", 16},   {"Up", 13},   {"Up", 10},
        {"Up", 7},    {"Up", 4},    {"Up", 1},    {"Up", 1}};
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << s.key << " to " << s.item);
        Press(s.key);
        ASSERT_EQ(focusedItem(), s.item);
        // The cell is whole in view, so a tap (and the ring) reaches it.
        const scene::Rect cell =
            FocusNavigator::Instance().Focused()->Object()->Rect().CanvasRectBounds();
        EXPECT_GE(cell.y, 100 - 1e-3);
        EXPECT_LE(cell.y + cell.height, 530 + 1e-3);
    }
    EXPECT_FLOAT_EQ(grid->ScrollPosition(), 0);
    EXPECT_TRUE(screenKeys.empty());
}

TEST_F(FocusTest, InAListUpAndDownMoveRowsAndLeftAndRightMoveWithinTheRow) {
    Rows rows;
    rows.count = 12;
    scene::SceneObject* o = Box("List", nullptr, 0, 100, 1000, 430);
    o->AddComponent<ui::Image>();
    auto* list = o->AddComponent<ui::ScrollView>();
    list->spacing = {0, 10};
    list->SetAdapter(&rows);
    auto where = [&]() -> std::pair<int, std::string> {
        scene::Component* c = FocusNavigator::Instance().Focused();
        if (!c)
            return {-1, ""};
        return {rows.boundTo[c->Object()->Parent()], c->Object()->Name()};
    };
    Press("Tab");
    EXPECT_EQ(where(), std::make_pair(0, std::string("Play")));
    Press("Right");
    EXPECT_EQ(where(), std::make_pair(0, std::string("Delete")));
    for (int i = 0; i < 6; ++i)
        Press("Down");
    EXPECT_EQ(where(), std::make_pair(6, std::string("Delete")));  // the same button, row 6
    EXPECT_GT(list->ScrollPosition(), 0);
    Press("Left");
    EXPECT_EQ(where(), std::make_pair(6, std::string("Play")));
    Press("Up");
    EXPECT_EQ(where(), std::make_pair(5, std::string("Play")));
}

TEST_F(FocusTest, APointerPressOrEscapeClearsTheRingAndEscapeStaysTheBackKey) {
    MakeButton("A", nullptr, 100, 1500);
    MakeButton("B", nullptr, 600, 1500);
    Press("Tab");
    ASSERT_EQ(FocusedName(), "A");
    Tap(650, 1550);  // on B: a tap clicks it, and the ring goes
    EXPECT_EQ(clicks, (std::vector<std::string>{"B"}));
    EXPECT_EQ(FocusedName(), "");
    Press("Return");
    EXPECT_EQ(clicks.size(), 1u);
    Press("Tab");
    ASSERT_EQ(FocusedName(), "A");
    screenKeys.clear();
    Press("Escape");
    EXPECT_EQ(FocusedName(), "");
    EXPECT_EQ(screenKeys, (std::vector<std::string>{"Escape down", "Escape up"}));
    Frames(1);
    EXPECT_TRUE(Input::BackPressedThisFrame());
}

TEST_F(FocusTest, AFocusedFieldTypesUntilTabLeavesIt) {
    MakeButton("Before", nullptr, 100, 1500);
    scene::SceneObject* o = Box("Name", nullptr, 100, 1200, 600, 100);
    auto* field = o->AddComponent<ui::InputField>();
    field->SetTextWithoutNotify("Beat");
    MakeButton("Save", nullptr, 100, 900);
    std::vector<std::string> ended, submitted;
    field->OnEndEdit.Subscribe([&](const std::string& t) { ended.push_back(t); });
    field->OnSubmit.Subscribe([&](const std::string& t) { submitted.push_back(t); });

    Press("Tab");
    Press("Tab");
    ASSERT_EQ(FocusedName(), "Name");
    EXPECT_TRUE(field->IsFocused());  // selected, as a press selects it
    Input::Text("Night");
    Press("Space");
    Input::Text(" ");
    Input::Text("jam");
    Press("Left");
    Press("Left");
    Input::Text("-");
    EXPECT_EQ(field->GetText(), "Night j-am");
    Press("Tab");
    EXPECT_EQ(FocusedName(), "Save");
    EXPECT_FALSE(field->IsFocused());
    EXPECT_EQ(ended, (std::vector<std::string>{"Night j-am"}));
    // Back into the field; Return submits it there and the ring stays on it.
    ShiftTab();
    EXPECT_TRUE(field->IsFocused());
    Press("Return");
    EXPECT_EQ(submitted, (std::vector<std::string>{"Night j-am"}));
    EXPECT_FALSE(field->IsFocused());
    EXPECT_EQ(FocusedName(), "Name");
    Press("Return");  // selects it again for typing
    EXPECT_TRUE(field->IsFocused());
    // A field focused by a press: Tab goes on from it.
    Tap(300, 1250);
    EXPECT_TRUE(field->IsFocused());
    EXPECT_EQ(FocusedName(), "");
    Press("Tab");
    EXPECT_EQ(FocusedName(), "Save");
    EXPECT_TRUE(clicks.empty());
    // While the field types, its keys reach the screens as they always did; Tab, and the
    // Return that selected the field again, did not.
    EXPECT_EQ(screenKeys,
              (std::vector<std::string>{"Space down", "Space up", "Left down", "Left up",
                                        "Left down", "Left up", "Left Shift down", "Left Shift up",
                                        "Return down", "Return up"}));
}

TEST_F(FocusTest, TheRingIsDrawnJustOutsideTheFocusedControlInTheAccentColour) {
    MakeButton("A", nullptr, 100, 1500, 200, 100);
    uitest::RecordingCanvas canvas(1080, 1920);
    ui::UiRenderer renderer;
    renderer.DrawFrame(canvas);
    EXPECT_TRUE(canvas.Of("stroke").empty());
    Press("Tab");
    canvas.ops.clear();
    renderer.DrawFrame(canvas);
    const std::vector<uitest::DrawOp> strokes = canvas.Of("stroke");
    ASSERT_EQ(strokes.size(), 1u);
    // The button covers pixels x 100..300, y 320..420 (y down); the ring 4 around it.
    EXPECT_FLOAT_EQ(strokes[0].rect.x, 96);
    EXPECT_FLOAT_EQ(strokes[0].rect.y, 316);
    EXPECT_FLOAT_EQ(strokes[0].rect.w, 208);
    EXPECT_FLOAT_EQ(strokes[0].rect.h, 108);
    EXPECT_EQ(strokes[0].color, FocusNavigator::kRingColor);
    // Drawn last, over every graphic.
    EXPECT_EQ(canvas.ops[canvas.ops.size() - 2].kind, "stroke");
}

}  // namespace
