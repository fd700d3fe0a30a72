#pragma once
// ColorAnimator: animates the colour of the image (IMAGE) or of the rich text (TEXT) on
// its object to a target colour over a duration, with the tweener's default ease. A new
// animation starts from the element's colour at that moment.

#include "gfx/Color.h"
#include "scene/Component.h"
#include "widgets/ColorHolderType.h"

namespace widgets {

class ColorAnimator : public scene::Component {
  public:
    // An int so that values outside the enumeration can be authored (they do nothing).
    int colorHolderType = static_cast<int>(ColorHolderType::IMAGE);

    ColorHolderType GetColorHolderType() const {
        return static_cast<ColorHolderType>(colorHolderType);
    }
    void SetColorHolderType(ColorHolderType t) { colorHolderType = static_cast<int>(t); }

    void AnimateColorTo(gfx::Color color, float duration);
};

}  // namespace widgets
