#pragma once
// Colors: the sixteen colours of a pad's four looks (progress bar fill and background,
// pad background, label text for inactive, active, waiting and loading). Registered as
// "Colors". Edits made through Set run the change hook of the edited colour's look.

#include <span>
#include <string_view>

#include "scene/Color.h"
#include "scene/Component.h"

namespace presets {

class Colors : public scene::Component {
  public:
    // Slider
    scene::Color SliderInactiveFillColor;
    scene::Color SliderInactiveBackColor;
    scene::Color SliderActiveFillColor;
    scene::Color SliderActiveBackColor;
    scene::Color SliderWaitingFillColor;
    scene::Color SliderWaitingBackColor;
    scene::Color SliderLoadingFillColor;
    scene::Color SliderLoadingBackColor;
    // Pad
    scene::Color PadInactiveColor;
    scene::Color PadActiveColor;
    scene::Color PadWaitingColor;
    scene::Color PadLoadingColor;
    // Text
    scene::Color TextInactiveColor;
    scene::Color TextActiveColor;
    scene::Color TextWaitingColor;
    scene::Color TextLoadingColor;

    enum class Look { Inactive, Active, Waiting, Loading };

    // Stores a colour (an edit by the author) and runs the hook of its look:
    //   colors->Set(&Colors::PadLoadingColor, c);
    void Set(scene::Color Colors::*field, scene::Color value);
    // The same by field name ("PadActiveColor"); false when the name is not a colour.
    bool Set(std::string_view fieldName, scene::Color value);
    // The look a colour field belongs to.
    static Look LookOf(scene::Color Colors::*field);

    struct ColorField {
        const char* name;
        scene::Color Colors::*field;
        Look look;
    };
    // The sixteen colour fields in declared order.
    static std::span<const ColorField> AllFields();

    // Change hooks; the colours are ignored.
    // Inactive: the nearest PresetAsset up the tree (own object first) repaints all pads.
    void OnValueChangedInactive(scene::Color oldValue, scene::Color newValue);
    // Active / waiting: the nearest PadAsset up the tree (own object first) repaints itself.
    void OnValueChangedActive(scene::Color oldValue, scene::Color newValue);
    void OnValueChangedWaiting(scene::Color oldValue, scene::Color newValue);
    // Loading: the nearest PresetAsset up the tree repaints its sound pads as loading.
    void OnValueChangedLoading(scene::Color oldValue, scene::Color newValue);
};

}  // namespace presets
