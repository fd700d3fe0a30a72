/*
 * Names the default start-up scene as a fixed string, the same on every call.
 */
#include "app/FirstScene.h"

namespace app {

std::string FirstScene::Name() {
    return "InitScene";
}

}  // namespace app
