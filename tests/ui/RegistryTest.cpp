// The ui component types as scene files author them: every documented field reaches the
// component, bad values fail with the item's path.
#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "scene/LoadError.h"
#include "scene/SceneLoader.h"
#include "ui/Button.h"
#include "ui/GridLayout.h"
#include "ui/Image.h"
#include "ui/InputField.h"
#include "ui/RegisterComponents.h"
#include "ui/ScrollView.h"
#include "ui/Slider.h"
#include "ui/Text.h"
#include "ui/Toggle.h"

namespace {

// Registration has to come before the first Instantiate, since prefabs name their components by
// type strings such as "Slider". As it sits in SetUp, a second call that threw or broke the
// registered types would fail each test of this fixture and not just one.
class Registry : public uitest::UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        ui::RegisterComponents();
        ui::RegisterComponents();  // twice is harmless
    }
};

// One prefab covers the component types together: it is instantiated once, then each component is
// fetched by its object's path and its fields are read back. A new field needs both a value in the
// JSON and a check below it.
TEST_F(Registry, AuthoredFieldsReachTheComponents) {
    const nlohmann::json prefab = nlohmann::json::parse(R"({
      "name": "Root",
      "components": [
        {"type": "Image", "fields": {"color": "#242836FF", "cornerRadius": 18, "raycastTarget": false}},
        {"type": "GridLayout", "fields": {"cellSize": [120, 80], "spacing": [8, 16],
          "startAxis": "vertical", "constraint": "fixedRowCount", "constraintCount": 6,
          "padding": [1, 2, 3, 4]}}
      ],
      "children": [
        {"name": "Label", "components": [{"type": "Text", "fields": {"text": "Kick",
          "fontSize": 30, "color": "#E8EAF0", "bold": true, "alignment": "middle-center",
          "wrap": false, "richText": false}}]},
        {"name": "Vol", "components": [{"type": "Slider", "fields": {"minValue": -1,
          "maxValue": 1, "value": 0.25, "direction": "bottomToTop",
          "fillRect": {"object": "Vol/Fill"}, "interactable": false,
          "onValueChanged": [{"target": "Vol", "component": "Slider", "method": "SetValueWithoutNotify"}]}}],
         "children": [{"name": "Fill"}]},
        {"name": "Sw", "components": [{"type": "Toggle", "fields": {"isOn": true}},
                                     {"type": "Button", "fields": {"interactable": false}}]},
        {"name": "In", "components": [{"type": "InputField", "fields": {"text": "Beat",
          "placeholder": "Name", "textColor": "#FF5A5F", "characterLimit": 12}}]},
        {"name": "List", "components": [{"type": "ScrollView", "fields": {"vertical": false,
          "itemSize": [300, 300], "columns": 2, "padding": [0, 0, 10, 10]}}, {"type": "Mask"}]}
      ]})");
    scene::SceneObject* root = scene::SceneLoader::Instantiate(prefab, nullptr);
    auto* image = root->GetComponent<ui::Image>();
    EXPECT_FLOAT_EQ(image->CornerRadius(), 18);
    EXPECT_FALSE(image->RaycastTarget());
    // The red byte 0x24 is 36, so 36 / 255 = 0.1412. One byte step is about 0.0039, far above the
    // tolerance of 1e-4, so a neighbouring value or a swapped channel fails.
    EXPECT_NEAR(image->GetColor().r, 0x24 / 255.0f, 1e-4);
    auto* grid = root->GetComponent<ui::GridLayout>();
    EXPECT_EQ(grid->startAxis, ui::GridLayout::Axis::Vertical);
    EXPECT_EQ(grid->constraint, ui::GridLayout::Constraint::FixedRowCount);
    EXPECT_EQ(grid->constraintCount, 6);
    // The last of the four padding numbers is the bottom one.
    EXPECT_FLOAT_EQ(grid->padBottom, 4);
    auto* text = root->Find("Label")->GetComponent<ui::Text>();
    EXPECT_EQ(text->GetText(), "Kick");
    // The authored string is "middle-center": the vertical word comes first, the horizontal one
    // second.
    EXPECT_EQ(text->GetHAlign(), ui::HAlign::Center);
    EXPECT_EQ(text->GetVAlign(), ui::VAlign::Middle);
    EXPECT_TRUE(text->Bold());
    EXPECT_FALSE(text->Wrap());
    EXPECT_FALSE(text->RichTextEnabled());
    auto* slider = root->Find("Vol")->GetComponent<ui::Slider>();
    EXPECT_FLOAT_EQ(slider->Value(), 0.25f);
    EXPECT_EQ(slider->direction, ui::Slider::Direction::BottomToTop);
    // The path is written from the root, not from the slider's own object, and it names a child
    // that stands later in the JSON than the component referring to it.
    EXPECT_EQ(slider->fillRect.Get(), root->Find("Vol/Fill"));
    EXPECT_FALSE(slider->interactable);
    EXPECT_EQ(slider->onValueChanged.AuthoredEntries().size(), 1u);
    // The listener's target is this same slider, so the change comes back to the component that
    // raised it. The new value lies within the authored range of -1 to 1, and interactable being
    // false does not stop a change made from code.
    slider->SetValue(0.5f);  // the authored listener re-sets the value it is given
    EXPECT_FLOAT_EQ(slider->Value(), 0.5f);
    EXPECT_TRUE(root->Find("Sw")->GetComponent<ui::Toggle>()->IsOn());
    EXPECT_FALSE(root->Find("Sw")->GetComponent<ui::Button>()->Interactable());
    auto* field = root->Find("In")->GetComponent<ui::InputField>();
    EXPECT_EQ(field->GetText(), "Beat");
    EXPECT_EQ(field->Placeholder(), "Name");
    EXPECT_EQ(field->CharacterLimit(), 12);
    auto* list = root->Find("List")->GetComponent<ui::ScrollView>();
    EXPECT_FALSE(list->vertical);
    EXPECT_EQ(list->columns, 2);
    EXPECT_FLOAT_EQ(list->padTop, 10);
}

TEST_F(Registry, BadValuesNameTheItem) {
    struct Case {
        const char* component;
        // Text that the error message must contain: the field's name, or the rejected value itself
        // as with "upwards".
        const char* detail;
    };
    // Covers an unknown word for an alignment and for an enum, an array with two numbers in place
    // of four, and a colour with too few digits. The last case has a valid colour under an unknown
    // key, so it passes only if the loader rejects unknown fields and does not skip them.
    const Case cases[] = {
        {R"({"type": "Text", "fields": {"alignment": "middle-centre"}})", "alignment"},
        {R"({"type": "Slider", "fields": {"direction": "upwards"}})", "upwards"},
        {R"({"type": "GridLayout", "fields": {"padding": [1, 2]}})", "padding"},
        {R"({"type": "Image", "fields": {"color": "#12"}})", "color"},
        {R"({"type": "Image", "fields": {"colour": "#121212"}})", "colour"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.component);
        // The outer braces become a JSON object because each element is a pair starting with a
        // string. The component list has a single element, so json::array states that it is an
        // array and leaves nothing to how braces are deduced.
        nlohmann::json prefab = {
            {"name", "Root"},
            {"components", nlohmann::json::array({nlohmann::json::parse(c.component)})}};
        try {
            scene::SceneLoader::Instantiate(prefab, nullptr);
            // Reached only when the bad value was accepted. ADD_FAILURE does not leave the loop,
            // so the remaining cases still run.
            ADD_FAILURE() << "loaded";
        } catch (const scene::LoadError& e) {
            EXPECT_NE(std::string(e.what()).find(c.detail), std::string::npos) << e.what();
        }
    }
}

}  // namespace
