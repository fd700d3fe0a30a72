/*
 * Finds the screen switcher by climbing from the given object to the top of its scene and
 * searching down for the registered type name, then calls it by method name.
 */
#include "recordings/MainScreens.h"

#include <nlohmann/json.hpp>

#include "core/Log.h"
#include "scene/ComponentRegistry.h"
#include "scene/SceneObject.h"

namespace recordings {

bool MainScreens::Show(const scene::SceneObject& from, const std::string& screenTypeName) {
    const auto& registry = scene::ComponentRegistry::Instance();
    scene::Component* controller = nullptr;
    const scene::SceneObject* root = &from;
    while (root->Parent())
        root = root->Parent();
    root->VisitSubtree(true, [&](scene::Component* c) {
        // Components without a registration give null and are passed over.
        const scene::TypeInfo* info = registry.FindFor(*c);
        if (info && info->name == kControllerType)
            controller = c;
        return controller == nullptr;
    });
    if (!controller) {
        core::Log::Error("no " + std::string(kControllerType) + " in this scene to show " +
                         screenTypeName);
        return false;
    }
    // True means the call was made; what the controller did with the name is not reported.
    registry.Invoke(*controller, "ShowScreen", nlohmann::json::array({screenTypeName}));
    return true;
}

}  // namespace recordings
