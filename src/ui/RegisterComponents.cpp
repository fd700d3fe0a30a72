/*
 * Binds the names used in scene files and listeners to the C++ components, one chained
 * registration per type. Field exposes a member directly, Property goes through a setter, Enum
 * maps strings to values, Custom parses the json itself and Method makes a call available by name.
 * Trailing number pairs give the accepted range of a value. State that would raise events when set
 * from code is given a setter that stays silent.
 */
#include "ui/RegisterComponents.h"

#include "scene/ComponentRegistry.h"
#include "ui/AudioSource.h"
#include "ui/Button.h"
#include "ui/ColorConvert.h"
#include "ui/GridLayout.h"
#include "ui/Image.h"
#include "ui/InputField.h"
#include "ui/Mask.h"
#include "ui/ScrollView.h"
#include "ui/Slider.h"
#include "ui/Text.h"
#include "ui/Toggle.h"

namespace ui {

namespace {

// Sizes a file may give: a glyph is rasterised at its font size, so a size far beyond any
// screen would allocate without bound; counts of columns beyond any screen mean nothing.
constexpr double kMaxFontSize = 1000;
// Upper bound for the cornerRadius of an Image.
constexpr double kMaxLength = 100000;
// Shared by constraintCount of GridLayout and columns of ScrollView, both of which start at 0.
constexpr double kMaxCount = 1000;

// [left, right, top, bottom]
template <class T>
void ReadPadding(T& t, const nlohmann::json& v, scene::FieldContext& ctx) {
    // The shape is checked before anything is read. The code after each check relies on Fail not
    // returning: v[3] needs four elements.
    if (!v.is_array() || v.size() != 4)
        ctx.Fail("bad value type: expected [left, right, top, bottom]");
    for (auto& e : v)
        if (!e.is_number())
            ctx.Fail("bad value type: expected [left, right, top, bottom]");
    // The json order is fixed: [10, 20, 5, 0] sets padLeft to 10, padRight to 20, padTop to 5 and
    // padBottom to 0. T can be any type with these four float members, which lets GridLayout and
    // ScrollView share this function.
    scene::FieldTraits<float>::Read(v[0], ctx, t.padLeft);
    scene::FieldTraits<float>::Read(v[1], ctx, t.padRight);
    scene::FieldTraits<float>::Read(v[2], ctx, t.padTop);
    scene::FieldTraits<float>::Read(v[3], ctx, t.padBottom);
}

}  // namespace

// All types go into the one registry instance. A component name or key written here is what
// authored files refer to, so renaming one breaks the files that use it.
void RegisterComponents() {
    auto& r = scene::ComponentRegistry::Instance();

    // Image, Text and InputField name Graphic as their base in their own registrations below.
    r.Register<Graphic>("Graphic")
        .Property<scene::Color>("color", [](Graphic& g, scene::Color c) { g.SetColor(ToGfx(c)); })
        .Property<bool>("raycastTarget", [](Graphic& g, bool on) { g.SetRaycastTarget(on); })
        .Method("SetColor",
                std::function<void(Graphic&, const nlohmann::json&)>(
                    [](Graphic& g, const nlohmann::json& args) {
                        // The first argument is parsed as a scene colour and then converted to the
                        // gfx type that SetColor takes. The at call throws when the argument array
                        // is empty, where operator[] would not check.
                        g.SetColor(ToGfx(scene::detail::ArgFromJson<scene::Color>(args.at(0))));
                    }));

    // The sprite is handed over as an asset reference, so what is done with it is left to
    // SetSpriteRef. The corner radius is limited to 0 through 100000.
    r.Register<Image, Graphic>("Image")
        .Property<scene::AssetRef>("sprite",
                                   [](Image& i, scene::AssetRef ref) { i.SetSpriteRef(ref); })
        .Property<float>(
            "cornerRadius", [](Image& i, float v) { i.SetCornerRadius(v); }, 0, kMaxLength);

    // Both font sizes share the range 0 to 1000, so the minimum size cannot be authored beyond
    // what the main size allows.
    r.Register<Text, Graphic>("Text")
        .Property<std::string>("text", [](Text& t, std::string s) { t.SetText(std::move(s)); })
        .Property<float>(
            "fontSize", [](Text& t, float v) { t.SetFontSize(v); }, 0, kMaxFontSize)
        .Property<float>(
            "minFontSize", [](Text& t, float v) { t.SetMinFontSize(v); }, 0, kMaxFontSize)
        .Property<bool>("bold", [](Text& t, bool v) { t.SetBold(v); })
        .Property<bool>("condensed", [](Text& t, bool v) { t.SetCondensed(v); })
        .Custom("alignment",
                [](Text& t, const nlohmann::json& v, scene::FieldContext& ctx) {
                    // ParseAlignment fills h and a, which have no initial values, so SetAlignment
                    // must be reached only after it succeeds. The is_string test comes first
                    // because get<std::string> throws on any other json type.
                    HAlign h;
                    VAlign a;
                    if (!v.is_string() || !TextLayout::ParseAlignment(v.get<std::string>(), &h, &a))
                        ctx.Fail(
                            "bad alignment (expected e.g. \"middle-center\": "
                            "top|middle|bottom and left|center|right)");
                    t.SetAlignment(h, a);
                })
        .Property<bool>("wrap", [](Text& t, bool v) { t.SetWrap(v); })
        .Property<bool>("richText", [](Text& t, bool v) { t.SetRichText(v); })
        .Property<bool>("ellipsis", [](Text& t, bool v) { t.SetEllipsis(v); })
        .Method("SetText", &Text::SetText);

    // The interactable state goes through its setter, both as an authored value and as a method,
    // while onClick is bound straight to the member.
    r.Register<Button>("Button")
        .Field("onClick", &Button::onClick)
        .Property<bool>("interactable", [](Button& b, bool v) { b.SetInteractable(v); })
        .Method("Click", &Button::Click)
        .Method("SetInteractable", &Button::SetInteractable);

    // The authored value uses SetValueWithoutNotify, so loading a scene does not run the
    // onValueChanged listeners. Listeners can choose between SetValue and the silent call. The
    // four direction strings are the ones mapped here, and they are spelled in camel case.
    r.Register<Slider>("Slider")
        .Field("minValue", &Slider::minValue)
        .Field("maxValue", &Slider::maxValue)
        .Field("wholeNumbers", &Slider::wholeNumbers)
        .Enum("direction", &Slider::direction,
              {{"leftToRight", Slider::Direction::LeftToRight},
               {"rightToLeft", Slider::Direction::RightToLeft},
               {"bottomToTop", Slider::Direction::BottomToTop},
               {"topToBottom", Slider::Direction::TopToBottom}})
        .Field("fillRect", &Slider::fillRect)
        .Field("handleRect", &Slider::handleRect)
        .Field("interactable", &Slider::interactable)
        .Field("jumpToPress", &Slider::jumpToPress)
        .Field("detentValue", &Slider::detentValue)
        .Field("detentWidth", &Slider::detentWidth)
        .Field("resetOnDoubleTap", &Slider::resetOnDoubleTap)
        .Field("resetValue", &Slider::resetValue)
        .Property<float>("value", [](Slider& s, float v) { s.SetValueWithoutNotify(v); })
        .Field("onValueChanged", &Slider::onValueChanged)
        .Method("SetValue", &Slider::SetValue)
        .Method("SetValueWithoutNotify", &Slider::SetValueWithoutNotify);

    // As with the slider, the authored isOn state is applied silently, while the SetIsOn method is
    // the one offered to listeners.
    r.Register<Toggle>("Toggle")
        .Property<bool>("isOn", [](Toggle& t, bool v) { t.SetIsOnWithoutNotify(v); })
        .Field("graphic", &Toggle::graphic)
        .Field("interactable", &Toggle::interactable)
        .Field("onValueChanged", &Toggle::onValueChanged)
        .Method("SetIsOn", &Toggle::SetIsOn);

    // The authored text is set without raising onValueChanged and puts the caret at its end; the
    // SetText method does raise it when the text differs. The textColor key ends in the same
    // SetColor as the color key of Graphic, so if both are given, the one applied last wins. A
    // characterLimit of 0 means no limit, and it applies to typed text, not to the authored text.
    r.Register<InputField, Graphic>("InputField")
        .Property<std::string>("text",
                               [](InputField& f, std::string s) { f.SetTextWithoutNotify(s); })
        .Property<std::string>("placeholder",
                               [](InputField& f, std::string s) { f.SetPlaceholder(s); })
        .Property<scene::Color>("textColor",
                                [](InputField& f, scene::Color c) { f.SetTextColor(ToGfx(c)); })
        .Property<scene::Color>(
            "placeholderColor",
            [](InputField& f, scene::Color c) { f.SetPlaceholderColor(ToGfx(c)); })
        .Property<float>(
            "fontSize", [](InputField& f, float v) { f.SetFontSize(v); }, 0, kMaxFontSize)
        .Property<int>(
            "characterLimit", [](InputField& f, int v) { f.SetCharacterLimit(v); }, 0, 100000)
        .Property<bool>("interactable", [](InputField& f, bool v) { f.SetInteractable(v); })
        .Field("onSelect", &InputField::onSelect)
        .Field("onValueChanged", &InputField::onValueChanged)
        .Field("onSubmit", &InputField::onSubmit)
        .Field("onEndEdit", &InputField::onEndEdit)
        .Method("SetText", &InputField::SetText)
        .Method("Select", &InputField::Select)
        .Method("Deselect", &InputField::Deselect);

    // A constraintCount may be 0 to 1000. Padding needs Custom because one json array fills four
    // separate members.
    r.Register<GridLayout>("GridLayout")
        .Field("cellSize", &GridLayout::cellSize)
        .Field("spacing", &GridLayout::spacing)
        .Enum("startAxis", &GridLayout::startAxis,
              {{"horizontal", GridLayout::Axis::Horizontal},
               {"vertical", GridLayout::Axis::Vertical}})
        .Enum("constraint", &GridLayout::constraint,
              {{"flexible", GridLayout::Constraint::Flexible},
               {"fixedColumnCount", GridLayout::Constraint::FixedColumnCount},
               {"fixedRowCount", GridLayout::Constraint::FixedRowCount}})
        .Field("constraintCount", &GridLayout::constraintCount, 0, kMaxCount)
        .Custom("padding", [](GridLayout& g, const nlohmann::json& v,
                              scene::FieldContext& ctx) { ReadPadding(g, v, ctx); })
        .Method("LayoutNow", &GridLayout::LayoutNow);

    // A columns value of 0 makes the view compute how many fit across it. The content reference
    // may be left out: the view then looks for a child called "Content" or creates one.
    // SetScrollPosition clamps its argument, so a listener may pass a value beyond the end.
    r.Register<ScrollView>("ScrollView")
        .Field("vertical", &ScrollView::vertical)
        .Field("content", &ScrollView::content)
        .Field("itemSize", &ScrollView::itemSize)
        .Field("spacing", &ScrollView::spacing)
        .Custom("padding", [](ScrollView& s, const nlohmann::json& v,
                              scene::FieldContext& ctx) { ReadPadding(s, v, ctx); })
        .Field("columns", &ScrollView::columns, 0, kMaxCount)
        .Field("inertia", &ScrollView::inertia)
        .Field("decelerationRate", &ScrollView::decelerationRate)
        .Method("SetScrollPosition", &ScrollView::SetScrollPosition)
        .Method("StopMovement", &ScrollView::StopMovement);

    // There are no keys to author, since the clipping comes with the Clipper base; the name alone
    // is enough to add one.
    r.Register<Mask>("Mask");

    // Play, Pause and Stop for authored listeners; loading a clip is the code's business.
    r.Register<AudioSource>("AudioSource")
        .Method("Play", std::function<void(AudioSource&, const nlohmann::json&)>(
                            [](AudioSource& a, const nlohmann::json&) { a.Player().Play(); }))
        .Method("Pause", std::function<void(AudioSource&, const nlohmann::json&)>(
                             [](AudioSource& a, const nlohmann::json&) { a.Player().Pause(); }))
        .Method("Stop", std::function<void(AudioSource&, const nlohmann::json&)>(
                            [](AudioSource& a, const nlohmann::json&) { a.Player().Stop(); }));
}

}  // namespace ui
