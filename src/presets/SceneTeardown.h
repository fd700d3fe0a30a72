#pragma once
// Whether a component's OnDisable comes from its object going away (a Destroy request or
// its scene being torn down) rather than from being hidden or disabled. Pads and the XY
// zone let go of a held gesture only in the second case: when the scene closes, the screen
// that owns the engine may already have released it.

#include "scene/Component.h"
#include "scene/Scene.h"
#include "scene/SceneObject.h"

namespace presets {

inline bool IsGoingAway(const scene::Component& component) {
    const scene::SceneObject* object = component.Object();
    if (!object || object->IsDestroying() || component.IsDestroying())
        return true;
    const scene::Scene* scene = object->GetScene();
    if (!scene || !scene->IsLoaded())
        return true;  // the scene is closing
    // Hidden: the object left the hierarchy's active part first. Disabled: the component
    // was switched off. A scene being torn down runs the hooks with neither.
    return object->ActiveInHierarchy() && component.Enabled();
}

}  // namespace presets
