/*
 * Ties the name "ToolBox" to its component type for the scene registry.
 */
#include "framework/FrameworkComponents.h"

#include "framework/ToolBox.h"
#include "scene/ComponentRegistry.h"

namespace framework {

void RegisterComponents() {
    scene::ComponentRegistry::Instance().Register<ToolBox>("ToolBox");
}

}  // namespace framework
