/*
 * Finds the slider's two images by child name when they are asked for, so callers must accept null
 * when a child or its image is missing.
 */
#include "presets/SliderWithRefs.h"

#include "scene/SceneObject.h"

namespace presets {

ui::Image* SliderWithRefs::FindChildImage(const char* name) const {
    scene::SceneObject* child = Object() ? Object()->FindChild(name) : nullptr;
    return child ? child->GetComponent<ui::Image>() : nullptr;
}

ui::Image* SliderWithRefs::Background() {
    ui::Image* image = background.Get();
    if (!image || image->IsDestroying()) {
        image = FindChildImage("Background");
        // A failed search stores null, so the next call searches again and can find a child added
        // since.
        background = image;
    }
    return image;
}

ui::Image* SliderWithRefs::Fill() {
    ui::Image* image = fill.Get();
    if (!image || image->IsDestroying()) {
        image = FindChildImage("Fill");
        fill = image;
    }
    return image;
}

}  // namespace presets
