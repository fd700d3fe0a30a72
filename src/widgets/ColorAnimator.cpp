/*
 * Picks the image or text component on the same object according to the holder type and hands the
 * tween to it; when that component is absent, the call does nothing.
 */
#include "widgets/ColorAnimator.h"

#include "scene/SceneObject.h"
#include "ui/Image.h"
#include "ui/Text.h"

namespace widgets {

void ColorAnimator::AnimateColorTo(gfx::Color color, float duration) {
    ui::Graphic* target = nullptr;
    switch (colorHolderType) {
        case static_cast<int>(ColorHolderType::IMAGE):
            target = GetComponent<ui::Image>();
            break;
        case static_cast<int>(ColorHolderType::TEXT):
            target = GetComponent<ui::Text>();
            break;
        default:
            return;
    }
    if (target)
        target->TweenColor(color, duration);
}

}  // namespace widgets
