#include "services/ServicesComponents.h"

#include "scene/ComponentRegistry.h"
#include "services/FirebaseCheckerScript.h"

namespace services {

void RegisterComponents() {
    scene::ComponentRegistry::Instance().Register<FirebaseCheckerScript>("FirebaseCheckerScript");
}

}  // namespace services
