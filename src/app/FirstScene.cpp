#include "app/FirstScene.h"

namespace app {

std::string FirstScene::Name() {
    // The control gallery stands in until the app's start-up scene exists; then this
    // becomes that scene's name.
    return "Gallery";
}

}  // namespace app
