/*
 * Binds text names to the widgets' C++ members in the component registry, so that values can be
 * set and methods called by name. Plain members are bound directly, colours pass through a
 * conversion on the way in, and two entries, both on ColorAnimator, read raw JSON because they
 * make their own checks. The quoted names are separate from the C++ ones, so renaming a member
 * does not change the name it is registered under.
 */
#include "widgets/RegisterComponents.h"

#include "core/QuoteText.h"
#include "scene/ComponentRegistry.h"
#include "ui/ColorConvert.h"
#include "widgets/ColorAnimator.h"
#include "widgets/MyColoredToggleButton.h"
#include "widgets/MyImageToggleButton.h"
#include "widgets/OpenHyperlinks.h"
#include "widgets/SliderSwitcher.h"

namespace widgets {

void RegisterComponents() {
    auto& r = scene::ComponentRegistry::Instance();

    // The colours arrive as scene::Color but are stored as gfx colours, so each needs a converting
    // setter instead of a plain field binding.
    r.Register<MyColoredToggleButton>("MyColoredToggleButton")
        .Field("isActive", &MyColoredToggleButton::isActive)
        .Property<scene::Color>("activeColor", [](MyColoredToggleButton& b,
                                                  scene::Color c) { b.activeColor = ui::ToGfx(c); })
        .Property<scene::Color>(
            "inactiveColor",
            [](MyColoredToggleButton& b, scene::Color c) { b.inactiveColor = ui::ToGfx(c); })
        .Field("onActivate", &MyColoredToggleButton::onActivate)
        .Field("onDeactivate", &MyColoredToggleButton::onDeactivate)
        .Method("Deactivate", &MyColoredToggleButton::Deactivate);

    r.Register<MyImageToggleButton>("MyImageToggleButton")
        .Field("activeSprite", &MyImageToggleButton::activeSprite)
        .Field("inactiveSprite", &MyImageToggleButton::inactiveSprite)
        .Field("onActivate", &MyImageToggleButton::onActivate)
        .Field("onDeactivate", &MyImageToggleButton::onDeactivate)
        .Method("SetActive", &MyImageToggleButton::SetActive);

    r.Register<SliderSwitcher>("SliderSwitcher")
        .Field("isVertical", &SliderSwitcher::isVertical)
        .Method("UpdateSliderSense", &SliderSwitcher::UpdateSliderSense);

    r.Register<ColorAnimator>("ColorAnimator")
        .Custom("ColorHolderType",
                [](ColorAnimator& a, const nlohmann::json& v, scene::FieldContext& ctx) {
                    // A name or a number is accepted: "TEXT" goes through SetColorHolderType,
                    // while 1 is written straight to the field. A value such as 1.0 or true is
                    // neither a string nor an integer and ends in the last branch.
                    if (v.is_string()) {
                        const auto s = v.get<std::string>();
                        if (s == "IMAGE")
                            a.SetColorHolderType(ColorHolderType::IMAGE);
                        else if (s == "TEXT")
                            a.SetColorHolderType(ColorHolderType::TEXT);
                        else
                            ctx.Fail("unknown value " + core::QuoteText(s) +
                                     " (expected one of: IMAGE, TEXT)");
                    } else if (v.is_number_integer()) {
                        // Only the enumeration's own values: anything else would be neither.
                        if (v != 0 && v != 1)
                            ctx.Fail("bad value: " + v.dump() + " is outside 0..1 (IMAGE, TEXT)");
                        a.colorHolderType = v.get<int>();
                    } else {
                        ctx.Fail("bad value type: expected \"IMAGE\", \"TEXT\" or an integer");
                    }
                })
        .Method("AnimateColorTo",
                std::function<void(ColorAnimator&, const nlohmann::json&)>(
                    [](ColorAnimator& a, const nlohmann::json& args) {
                        // The size is checked before args[0] and args[1] are read; a third
                        // argument would pass and be ignored.
                        if (!args.is_array() || args.size() < 2)
                            throw std::invalid_argument("AnimateColorTo: expected 2 argument(s)");
                        a.AnimateColorTo(
                            ui::ToGfx(scene::detail::ArgFromJson<scene::Color>(args[0])),
                            scene::detail::ArgFromJson<float>(args[1]));
                    }));

    // Setting LinkColor does not repaint the text, and ColorLinks skips links that already hold a
    // closing colour tag, so the colour must be set before the first colouring.
    r.Register<OpenHyperlinks>("OpenHyperlinks")
        .Property<scene::Color>(
            "LinkColor", [](OpenHyperlinks& h, scene::Color c) { h.LinkColor = ui::ToGfx(c); })
        .Field("OnClick", &OpenHyperlinks::OnClick)
        .Method("ColorLinks", &OpenHyperlinks::ColorLinks);
}

}  // namespace widgets
