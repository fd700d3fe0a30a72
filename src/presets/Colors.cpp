/*
 * Stores a new color in one of sixteen members and then has the owning scene component apply the
 * look that color belongs to. One table ties each member's name, its pointer and its look
 * together, and both setters rely on it. Inactive and loading colors reach the enclosing
 * PresetAsset, while active and waiting colors reach the enclosing PadAsset.
 */
#include "presets/Colors.h"

#include <array>
#include <utility>

#include "presets/PadAsset.h"
#include "presets/PresetAsset.h"
#include "scene/SceneObject.h"

namespace presets {

namespace {

using ColorField = Colors::ColorField;
using L = Colors::Look;
// A color member missing here cannot be set by name, and LookOf would treat it as Inactive. The
// array size must grow with each new row.
constexpr std::array<ColorField, 16> kFields{{
    {"SliderInactiveFillColor", &Colors::SliderInactiveFillColor, L::Inactive},
    {"SliderInactiveBackColor", &Colors::SliderInactiveBackColor, L::Inactive},
    {"SliderActiveFillColor", &Colors::SliderActiveFillColor, L::Active},
    {"SliderActiveBackColor", &Colors::SliderActiveBackColor, L::Active},
    {"SliderWaitingFillColor", &Colors::SliderWaitingFillColor, L::Waiting},
    {"SliderWaitingBackColor", &Colors::SliderWaitingBackColor, L::Waiting},
    {"SliderLoadingFillColor", &Colors::SliderLoadingFillColor, L::Loading},
    {"SliderLoadingBackColor", &Colors::SliderLoadingBackColor, L::Loading},
    {"PadInactiveColor", &Colors::PadInactiveColor, L::Inactive},
    {"PadActiveColor", &Colors::PadActiveColor, L::Active},
    {"PadWaitingColor", &Colors::PadWaitingColor, L::Waiting},
    {"PadLoadingColor", &Colors::PadLoadingColor, L::Loading},
    {"TextInactiveColor", &Colors::TextInactiveColor, L::Inactive},
    {"TextActiveColor", &Colors::TextActiveColor, L::Active},
    {"TextWaitingColor", &Colors::TextWaitingColor, L::Waiting},
    {"TextLoadingColor", &Colors::TextLoadingColor, L::Loading},
}};

template <class T>
T* NearestUp(const Colors& colors) {
    // Gives null when this component has no object or no T is found, so callers must check the
    // result.
    return colors.Object() ? colors.Object()->GetComponentInParent<T>(true) : nullptr;
}

}  // namespace

std::span<const Colors::ColorField> Colors::AllFields() {
    return kFields;
}

Colors::Look Colors::LookOf(scene::Color Colors::*field) {
    for (const auto& f : kFields)
        if (f.field == field)
            return f.look;
    return Look::Inactive;
}

void Colors::Set(scene::Color Colors::*field, scene::Color value) {
    const scene::Color old = this->*field;
    // The member is written before the handler runs, so whatever the handler triggers already
    // finds the new color. The handler also runs when the old and new values are equal.
    this->*field = value;
    switch (LookOf(field)) {
        case Look::Inactive:
            OnValueChangedInactive(old, value);
            break;
        case Look::Active:
            OnValueChangedActive(old, value);
            break;
        case Look::Waiting:
            OnValueChangedWaiting(old, value);
            break;
        case Look::Loading:
            OnValueChangedLoading(old, value);
            break;
    }
}

bool Colors::Set(std::string_view fieldName, scene::Color value) {
    for (const auto& f : kFields)
        if (fieldName == f.name) {
            // For "PadWaitingColor" the row supplies the member pointer, the other Set looks up
            // Waiting, and OnValueChangedWaiting calls SetWaiting on the pad. An unknown name
            // changes nothing and returns false.
            Set(f.field, value);
            return true;
        }
    return false;
}

void Colors::OnValueChangedInactive(scene::Color, scene::Color) {
    // Without a PresetAsset above, the stored color stays and no look is applied. The other three
    // handlers treat a missing parent the same way.
    if (auto* grid = NearestUp<PresetAsset>(*this))
        grid->SetInactiveAll();
}

void Colors::OnValueChangedActive(scene::Color, scene::Color) {
    // Only the one pad found is switched, unlike the inactive and loading handlers, which make a
    // single call for the whole PresetAsset.
    if (auto* pad = NearestUp<PadAsset>(*this))
        pad->SetActive();
}

void Colors::OnValueChangedWaiting(scene::Color, scene::Color) {
    if (auto* pad = NearestUp<PadAsset>(*this))
        pad->SetWaiting();
}

void Colors::OnValueChangedLoading(scene::Color, scene::Color) {
    if (auto* grid = NearestUp<PresetAsset>(*this))
        grid->SetLoadingAll();
}

}  // namespace presets
